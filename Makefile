# Entry points: `make demo` and `make test` work on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
PRESETS_TEST ?= native asan win32

PRESETS := native asan win32
BUILD_TARGETS := $(addprefix build-,$(PRESETS))
TEST_TARGETS := $(addprefix test-,$(PRESETS))

.PHONY: all deps build test demo install dist bench fuzz clean $(BUILD_TARGETS) $(TEST_TARGETS)

all: build-native

deps:
	@bash scripts/install-deps.sh

# Static pattern rules: make skips implicit (plain pattern) rules for phony
# targets, so build-% and test-% alone would do nothing.
$(BUILD_TARGETS): build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

$(TEST_TARGETS): test-%: build-%
	@ctest --preset $* -j $(JOBS)

build: $(addprefix build-,$(PRESETS_TEST))

test: $(addprefix test-,$(PRESETS_TEST))

# The build's own output goes to a log; what is shown is the demo.
demo: deps
	@JOBS=$(JOBS) bash scripts/quiet-build.sh build/demo-build.log native win32
	@echo
	@bash scripts/demo.sh build/native
	@echo
	@bash scripts/demo-win32.sh build/win32 build/native

install: build-native
	@cmake --install build/native --prefix $(PREFIX)

# The Windows release zip, in dist/.
dist: deps
	@JOBS=$(JOBS) bash scripts/dist.sh

bench: build-native
	@build/native/bench/kvjf_bench

fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf build demo-out dist
