# Entry points: `make demo` and `make test` work on a fresh Debian 12 machine;
# `make check` is the daily loop (the native build and its tests).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
PRESETS_TEST ?= native asan win32 win64 tsan

PRESETS := native asan win32 win64 tsan
BUILD_TARGETS := $(addprefix build-,$(PRESETS))
TEST_TARGETS := $(addprefix test-,$(PRESETS))

.PHONY: all deps build check test demo install install-debug dist bench bench-counts build-i386 fuzz clean $(BUILD_TARGETS) $(TEST_TARGETS)

all: build-native

deps:
	@bash scripts/install-deps.sh

# Static pattern rules: make skips implicit (plain pattern) rules for phony
# targets, so build-% and test-% alone would do nothing.
$(BUILD_TARGETS): build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

# JOBS also for the tests that build (the release's reproducibility).
$(TEST_TARGETS): test-%: build-%
	@JOBS=$(JOBS) ctest --preset $* -j $(JOBS)

# The Win32 tests compare with programs of the native tree (tests/win32):
# it is built first, also under make -j.
build-win32 build-win64: build-native
# The 64-bit tree's release check packs the 32-bit tree's binaries too.
test-win64: build-win32

check: test-native

build: $(addprefix build-,$(PRESETS_TEST))

test: $(addprefix test-,$(PRESETS_TEST))

# The build's own output goes to a log; what is shown is the demo.
demo: deps
	@JOBS=$(JOBS) bash scripts/quiet-build.sh build/demo-build.log native win32
	@echo
	@bash scripts/demo.sh build/native
	@echo
	@bash scripts/demo-win32.sh build/win32 build/native

# Stripped binaries of an optimised build of their own (no tests);
# install-debug installs the native build's, with their debugging symbols.
install: deps
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKVJF_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS) --target xdlhost kvjfwrit
	@cmake --install build/release --prefix $(PREFIX) --strip

install-debug: build-native
	@cmake --install build/native --prefix $(PREFIX)

# The Windows release zip, in dist/.
dist: deps
	@JOBS=$(JOBS) bash scripts/dist.sh

# The benchmark's 32-bit Linux programs: libjpeg-turbo for i386, and our code
# at 32 bits for valgrind (bench/README.md).
build-i386: deps
	@cmake -S . -B build/i386 --toolchain bench/linux-i386.cmake -DCMAKE_BUILD_TYPE=Release -DKVJF_BUILD_TESTS=OFF \
	  -DKVJF_FUZZ_HARNESSES=OFF >/dev/null
	@cmake --build build/i386 -j $(JOBS) --target kvjf_time_turbo kvjf_time_ours kvjf_time_pair

# The tables go to build/bench/ (bench/README.md says what they measure).
bench: build-native build-win32 build-i386
	@mkdir -p build/bench
	@build/native/bench/kvjf_bench --paired=15 > build/bench/in-memory.md
	@cat build/bench/in-memory.md
	@python3 bench/real_target.py

# Instruction counts (callgrind) and stack operations of the 32-bit objects.
bench-counts: build-native build-win32 build-i386
	@python3 bench/instruction_counts.py
	@python3 bench/stack_operations.py

fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf build demo-out dist
