# The two entry points of the project: `make run` builds and runs the main job on the bundled demo
# data; `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Warnings stop our own builds (CI, developers); `make WERROR=OFF` builds with them shown only.
WERROR ?= ON

.PHONY: run test deps configure build sanitize clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMMO_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	scripts/run-demo $(BUILD_DIR)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEMMO_SANITIZE=ON -DVEMMO_BUILD_BENCH=OFF \
		-DVEMMO_WERROR=$(WERROR)
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-sanitize
