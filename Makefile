# Entry points for newcomers and CI. `make demo` and `make test` install what they need first.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD  ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_RUNS   ?= 10000000
FUZZ_JOBS   ?= $(JOBS)
JOBS        ?= $(shell nproc)
SOAK_SCENARIOS ?= 200
SOAK_SEED   ?= 1
CMAKE_FLAGS ?=
# CI builds with warnings as errors and adds a sanitizer build tree. The setting is passed on every
# build, so a tree configured once without it (or with it) follows a change.
ifeq ($(CI),true)
  CMAKE_FLAGS += -DVEXA_WERROR=ON
else
  CMAKE_FLAGS += -DVEXA_WERROR=OFF
endif

.PHONY: all deps build build-clang test test-asan fuzz fuzz-build fuzz-long demo bench soak package screenshots clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300
ifeq ($(CI),true)
	$(MAKE) build-clang
	$(MAKE) test-asan
	$(MAKE) fuzz FUZZ_SECONDS=20
endif

# The whole tree once more with Clang and warnings as errors: what builds only with GCC shows here.
build-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVEXA_WERROR=ON -DVEXA_BUILD_BENCH=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS)

# Full stacks for the leak check, so that its suppressions can name what they excuse.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON -DVEXA_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:fast_unwind_on_malloc=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# Every fuzz target, each for FUZZ_SECONDS, under AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz: fuzz-build
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF -DVEXA_BUILD_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all

# Every fuzz target to FUZZ_RUNS executions (10 million) in FUZZ_JOBS forked workers, in the same
# tree as `make fuzz`: executions, coverage and findings per target (FUZZ_TARGETS="titext sdi12" for some).
fuzz-long: fuzz-build
	scripts/run-fuzz-long $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

demo: build
	scripts/demo $(BUILD)

# The README's pictures of the window, taken under a virtual X server.
screenshots: build
	@scripts/install-deps --screenshots
	scripts/screenshots $(BUILD) docs

# The Debian package of the build (cpack), in $(BUILD)/package.
package: build
	cd $(BUILD) && cpack

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	scripts/station-bench $(BUILD)

# The fault soak: SOAK_SCENARIOS seeded scenarios from SOAK_SEED, each a fault in one update over a
# pseudo-terminal and a clean update after it; fails when a run crashed or hung, or a device lost its
# settings or was left unfinishable. Replay one scenario: make soak SOAK_SEED=S SOAK_SCENARIOS=1.
soak: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target vexabsl-cli vexabsl-devsim
	SOAK_SCENARIOS=$(SOAK_SCENARIOS) SOAK_SEED=$(SOAK_SEED) SOAK_SUMMARY=$(BUILD)/soak-summary.txt scripts/soak $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
