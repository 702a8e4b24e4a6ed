# Two entry points for a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
# `make fuzz`: every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time (scripts/run-fuzz).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
# Looked up by the shell when a recipe runs, that is after deps has installed ccache, so a fresh machine
# configures with the launcher the first time and does not build twice.
LAUNCHER = $$(command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The JACK output is built when the JACK library is installed (scripts/install-deps installs it).
JACK = -DVELLATONE_JACK=$$(pkg-config --exists jack 2>/dev/null && echo ON || echo OFF)

.PHONY: run test tsan bench soak fuzz deps build-release build-test check-includes check-format format

deps:
	@scripts/install-deps

build-release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELLATONE_TESTS=OFF $(JACK) $(LAUNCHER)
	cmake --build build/release -j $(JOBS) --target vellatone

run: build-release
	./build/release/vellatone

build-test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVELLATONE_SANITIZE=ON $(JACK) $(LAUNCHER)
	cmake --build build/test -j $(JOBS)

# Includes against the layers' directions fail the tests (the table is in scripts/check-includes).
check-includes:
	@scripts/check-includes --self-test
	@scripts/check-includes

test: build-test check-includes check-format
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

# Every test program under ThreadSanitizer, one process per suite as `make test` runs them; any report
# fails its suite (tests/tsan-suppressions.txt names only the uninstrumented OpenMP runtime).
tsan: deps
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELLATONE_TSAN=ON -DVELLATONE_WERROR=OFF $(JACK) $(LAUNCHER)
	cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
		ctest --test-dir build/tsan --output-on-failure -j $(JOBS)

check-format: deps
	@scripts/check-format

# Formats every tracked C++ source with the repository's .clang-format.
format: deps
	@scripts/check-format --fix

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELLATONE_BENCH=ON -DVELLATONE_TESTS=OFF $(LAUNCHER)
	cmake --build build/bench -j $(JOBS) --target vellatone_bench vellatone vellatone-window-probe
	./build/bench/bench/vellatone_bench
	bench/window-timings.sh

# The song editor's long sitting (tests/soak) in the test build, for SOAK_SECONDS.
SOAK_SECONDS ?= 1200
soak: build-test
	cmake --build build/test -j $(JOBS) --target vellatone_soak
	VELLATONE_SOAK_SECONDS=$(SOAK_SECONDS) ./build/test/tests/vellatone_soak

fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzz
