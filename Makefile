# Entry points for a fresh machine: `make run` and `make test` install what is missing, configure and build.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
SANITIZER_SUPPRESSIONS := $(CURDIR)/tests/sanitizers

.PHONY: setup configure build test run bench format clean sanitize tsan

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

# The unit and integration tests built with AddressSanitizer (leak checks on) and UndefinedBehaviorSanitizer, then
# the instrumented application under the quit and recording end-to-end tests. Reports from system libraries are
# suppressed by the files in tests/sanitizers; any other report fails the test that caused it. The application
# runs without the leak check, whose pass at the exit would outlast the quit's time limit that those tests hold
# it to.
SANITIZER_RUN := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
	LSAN_OPTIONS=suppressions=$(SANITIZER_SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SANITIZED_E2E := '^(quit|editor_recording)_e2e$$'

sanitize: setup
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DPELLIQUART_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	$(SANITIZER_RUN) ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -E '_e2e$$'
	ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -R $(SANITIZED_E2E)

# The unit and integration tests built with ThreadSanitizer. The system libraries are not instrumented: their
# own calls into the C library are not checked (ignore_noninstrumented_modules), and what is left of their reports
# is suppressed by tests/sanitizers/tsan.supp, which says why. tsan_suppressions_test runs with the same options.
TSAN_RUN_OPTIONS := suppressions=$(SANITIZER_SUPPRESSIONS)/tsan.supp:ignore_noninstrumented_modules=1
tsan: setup
	cmake -S . -B $(TSAN_DIR) -G Ninja -DPELLIQUART_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)
	TSAN_OPTIONS=$(TSAN_RUN_OPTIONS):halt_on_error=1 \
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -E '_e2e$$'

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
