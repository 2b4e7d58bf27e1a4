# Entry points: `make demo` and `make test` work on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
PRESETS_TEST ?= native asan win32

.PHONY: all deps build test demo bench fuzz clean $(addprefix build-,native asan win32) $(addprefix test-,native asan win32)

all: build-native

deps:
	@bash scripts/install-deps.sh

build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $* -j $(JOBS)

test-%: build-%
	@ctest --preset $* -j $(JOBS)

build: $(addprefix build-,$(PRESETS_TEST))

test: $(addprefix test-,$(PRESETS_TEST))

demo: build-native build-win32
	@bash scripts/demo.sh build/native
	@echo
	@bash scripts/demo-win32.sh build/win32 build/native

bench: build-native
	@build/native/bench/kvjf_bench

fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf build demo-out
