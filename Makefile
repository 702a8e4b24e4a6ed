# Two entry points for a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
# `make fuzz`: every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time (scripts/run-fuzz).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
CCACHE := $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE),)

.PHONY: run test bench fuzz deps build-release build-test

deps:
	@scripts/install-deps

build-release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELLATONE_TESTS=OFF $(LAUNCHER)
	cmake --build build/release -j $(JOBS) --target vellatone

run: build-release
	./build/release/vellatone

build-test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVELLATONE_SANITIZE=ON $(LAUNCHER)
	cmake --build build/test -j $(JOBS)

test: build-test
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELLATONE_BENCH=ON -DVELLATONE_TESTS=OFF $(LAUNCHER)
	cmake --build build/bench -j $(JOBS) --target vellatone_bench
	./build/bench/bench/vellatone_bench

fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzz
