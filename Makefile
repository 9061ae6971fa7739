# The two commands of the README. Everything else is plain CMake.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
NOGUI_BUILD ?= build-nogui
WINDOWS_BUILD ?= build-windows
WINDOWS_TEST_BUILD ?= build-windows-tests
FUZZ_SECONDS ?= 5
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The build type of $(BUILD), the same for every target here and for the README's install
# section, so that going from one to the other rebuilds nothing.
BUILD_TYPE ?= RelWithDebInfo
# The program's arguments for make run: make run ARGS="send --to 127.0.0.1 hello"
ARGS ?=
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

# Any sanitizer finding fails the test that met it.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all setup setup-run configure build run test test-sanitize test-nogui fuzz bench format \
        format-check tidy translations translations-check clean \
        windows test-windows windows-package

all: build

# Everything: building, running, the tests and the checks.
setup:
	@bash scripts/setup.sh

# Only what building and running the program need.
setup-run:
	@bash scripts/setup.sh run

configure: setup
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the program alone and starts it with $(ARGS): the desktop program, or without a
# display the headless receiver (a verb such as send runs as it is).
run: setup-run
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target quillpost
	@bash scripts/run.sh $(BUILD)/quillpost $(ARGS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The same tests, built with AddressSanitizer and UndefinedBehaviorSanitizer in a build of their own.
test-sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQUILLPOST_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The command line and the headless receiver alone, built without the desktop program.
test-nogui: setup
	@cmake -S . -B $(NOGUI_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLPOST_GUI=OFF >/dev/null
	@cmake --build $(NOGUI_BUILD) -j $(JOBS)
	@cd $(NOGUI_BUILD) && ctest --output-on-failure -j $(JOBS)

# Each fuzz target runs FUZZ_SECONDS from the seeds in fuzz/corpus/<target>; what it finds on
# the way stays in the build folder, the kept seeds are not touched.
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUILLPOST_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for source in fuzz/fuzz_*.cpp; do \
	    name=$$(basename "$$source" .cpp); \
	    target=$(FUZZ_BUILD)/fuzz/$$name; \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	    echo "$$name: $(FUZZ_SECONDS) s"; \
	    "$$target" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	        -artifact_prefix=$(FUZZ_BUILD)/$$name- $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name \
	        2>$(FUZZ_BUILD)/$$name.log || { tail -n 40 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	done

# The Windows program, cross-built with MinGW-w64, in $(WINDOWS_BUILD)/dist with its DLLs.
windows:
	@bash scripts/windows-build.sh $(WINDOWS_BUILD)

# The core's tests and the Windows-only ones, built for Windows and run under Wine; then the
# Windows program against the Linux one on loopback. A build of their own, not optimised.
test-windows: build
	@bash scripts/windows-build.sh --tests $(WINDOWS_TEST_BUILD) quillpost windows_tests
	@bash scripts/windows-test.sh $(WINDOWS_TEST_BUILD) $(BUILD)

# quillpost-setup.exe (NSIS) and a portable .zip of the same files, in $(WINDOWS_BUILD).
windows-package: windows
	@bash scripts/windows-package.sh $(WINDOWS_BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on any C++ file that make format would change.
format-check: setup
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# The program's texts into translations/*.ts (new ones come in unfinished, for Qt Linguist or an
# editor); the check fails on a text missing from them, one no longer used or one unfinished.
translations: setup
	@bash scripts/translations.sh update

translations-check: setup
	@bash scripts/translations.sh check

# clang-tidy with the checks of .clang-tidy over the core and the command line, compiled as the
# build compiles them; any finding fails.
TIDY_SOURCES = '^$(CURDIR)/(base|platform|notes|contacts|net|outbox|cli)/[^/]+\.cpp$$'
tidy: build
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet $(TIDY_SOURCES) >$(BUILD)/tidy.log 2>&1 || \
	    { grep -E 'error:|warning:' -A3 $(BUILD)/tidy.log | head -n 200; exit 1; }
	@echo "clang-tidy: $$(grep -c '^clang-tidy' $(BUILD)/tidy.log) files, no finding"

clean:
	@rm -rf $(BUILD)
