# Wraps CMake. `make` builds, `make run` builds and starts the game,
# `make test` builds and runs every test. Each first installs what is missing.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The builds below are make run by make: without this every level of it
# announces the directory it enters and leaves, even with nothing to do.
MAKEFLAGS += --no-print-directory

.PHONY: all build run test bench fuzz install uninstall package clean bootstrap bootstrap-test bootstrap-bench

all: build

bootstrap:
	@sh scripts/bootstrap.sh

bootstrap-test:
	@sh scripts/bootstrap.sh test

bootstrap-bench:
	@sh scripts/bootstrap.sh bench

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: bootstrap $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target krawls -j $(JOBS)

run: build
	@./$(BUILD_DIR)/krawls

test: bootstrap-test
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@sh tests/sanitized.sh
	@sh scripts/fuzz.sh 30

bench: bootstrap-bench
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@sh bench/report.sh $(BUILD_DIR)

fuzz: bootstrap-test
	@sh scripts/fuzz.sh

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

uninstall:
	@sh scripts/uninstall.sh $(BUILD_DIR)

package: bootstrap-test
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) --target krawls -j $(JOBS)
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz
