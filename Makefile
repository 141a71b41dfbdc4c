# Entry points for a fresh machine: `make run` and `make test` install what is missing, configure and build.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

SANITIZE_DIR ?= build-sanitize
SANITIZER_SUPPRESSIONS := $(CURDIR)/tests/sanitizers

.PHONY: setup configure build test run bench format clean sanitize

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	bash scripts/run_app.sh $(BUILD_DIR)

bench: build
	bash bench/run.sh $(BUILD_DIR)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The unit and integration tests built with AddressSanitizer (leak checks on) and UndefinedBehaviorSanitizer; the
# end-to-end tests, whose web processes the sanitizers do not cover, are left out. Reports from system
# libraries are suppressed by the files in tests/sanitizers; any other report fails the test that caused it.
sanitize: setup
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DPELLIQUART_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
	LSAN_OPTIONS=suppressions=$(SANITIZER_SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -E '_e2e$$'

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
