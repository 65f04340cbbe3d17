#!/bin/sh
# The console and game tests (the key storm among them) once more, built
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
dir=build-sanitize
cmake -S . -B $dir -DKRAWLS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build $dir --target console_tests game_tests -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
./$dir/tests/console_tests --gtest_brief=1
./$dir/tests/game_tests --gtest_brief=1
