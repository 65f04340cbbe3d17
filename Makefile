# Wraps CMake. `make` builds, `make run` builds and starts the game,
# `make test` builds and runs every test. Each first installs what is missing.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The builds below are make run by make: without this every level of it
# announces the directory it enters and leaves, even with nothing to do.
MAKEFLAGS += --no-print-directory

# The web page (make web): an emscripten build in a tree of its own, its
# page and compiled game in WEB_DIR, ready to copy to any static host.
WEB_DIR ?= build-web
WEB_TREE ?= build-emscripten
WEB_PORT ?= 8000
EMSCRIPTEN_TOOLCHAIN ?= /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
# Debian's emscripten finds its optimiser's JavaScript modules here.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all build run check test bench fuzz install uninstall package clean bootstrap bootstrap-check bootstrap-test \
        bootstrap-bench bootstrap-web web serve-web

all: build

bootstrap:
	@sh scripts/bootstrap.sh

bootstrap-check:
	@sh scripts/bootstrap.sh check

bootstrap-test:
	@sh scripts/bootstrap.sh test

bootstrap-bench:
	@sh scripts/bootstrap.sh bench

bootstrap-web:
	@sh scripts/bootstrap.sh web

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: bootstrap $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target krawls -j $(JOBS)

# The glyph table's converter and the page facts' writer come from the native build.
web: bootstrap-web
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR) --target write_glyph_table write_page_facts -j $(JOBS)
	$(WEB_ENV) cmake -S . -B $(WEB_TREE) -DCMAKE_TOOLCHAIN_FILE=$(EMSCRIPTEN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DKRAWLS_GLYPH_WRITER=$(abspath $(BUILD_DIR))/write_glyph_table \
	  -DKRAWLS_WEB_SITE=$(abspath $(WEB_DIR)) >/dev/null
	$(WEB_ENV) cmake --build $(WEB_TREE) -j $(JOBS)

serve-web: web
	@echo "KRAWLS at http://127.0.0.1:$(WEB_PORT)/"
	/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR) $(WEB_PORT)

run: build
	@./$(BUILD_DIR)/krawls

# The everyday verdict: the suites that need no browser, terminal emulator
# or X server, by their ctest labels.
CHECK_LABELS = ^(console|game|kit|terminal|window|sound|sdl|app|web_host|fault|without_sdl|layers|e2e|setup)$$
check: bootstrap-check
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L '$(CHECK_LABELS)'
	@echo "make check left out the suites labelled" \
	  "$$({ ctest --test-dir $(BUILD_DIR) --print-labels | sed -n 's/^  //p'; echo browser; } | sort -u | grep -v -E '$(CHECK_LABELS)' | paste -sd' ')," \
	  "the sanitized and thread-checked passes and the fuzzing; make test runs them all."

# The web page is built first, for its tests in the browser.
test: bootstrap-test
	@$(MAKE) web
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DKRAWLS_WEB_TESTS=$(abspath $(WEB_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@JOBS=$(JOBS) sh tests/sanitized.sh
	@JOBS=$(JOBS) sh tests/threads.sh
	@JOBS=$(JOBS) sh scripts/fuzz.sh seeded

bench: bootstrap-bench
	@$(MAKE) web
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@WEB_DIR=$(WEB_DIR) sh bench/report.sh $(BUILD_DIR)

# Open-ended: random seeds, FUZZ_WORKERS workers, FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 300
fuzz:
	@sh scripts/bootstrap.sh fuzz
	@JOBS=$(JOBS) sh scripts/fuzz.sh $(FUZZ_SECONDS)

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

uninstall:
	@sh scripts/uninstall.sh $(BUILD_DIR)

package:
	@sh scripts/bootstrap.sh package
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) --target krawls -j $(JOBS)
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-threads build-fuzz $(WEB_DIR) $(WEB_TREE)
