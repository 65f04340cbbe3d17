#!/bin/sh
# The tests of the code that takes outside input once more, built with
# AddressSanitizer and UndefinedBehaviorSanitizer: the console and game tests
# (the key storm among them), the key decoder, the screen output and the
# terminal session.
set -eu
dir=build-sanitize
cmake -S . -B $dir -DKRAWLS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build $dir --target console_tests game_tests platform_tests -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
./$dir/tests/console_tests --gtest_brief=1
./$dir/tests/game_tests --gtest_brief=1
./$dir/tests/platform_tests --gtest_brief=1 --gtest_filter='KeyDecoder.*:Cp437.*:ScreenOutput.*:Terminal.*'
