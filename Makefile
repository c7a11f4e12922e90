# Kindra: `make run` builds and starts the studio, `make test` builds and runs every test.
# Both install whatever is missing first (tools/setup.sh).
SHELL := /bin/bash
JOBS ?= 2
APP_DIR := $(CURDIR)/build/app
# Debian's emscripten finds its own JavaScript helpers through NODE_PATH.
export NODE_PATH := /usr/share/nodejs
# Where machines with a Node.js older than 20 get the pinned one (tools/node.sh); the folder's bin
# exists only then, and comes first for the build, the tests and the benchmarks.
export KINDRA_NODE_HOME ?= $(CURDIR)/build/node
export PATH := $(KINDRA_NODE_HOME)/bin:$(PATH)

.PHONY: run test bench setup setup-check engine wasm app shell fuzz all clean

all: engine shell

run: all
	build/shell/kindra

test: all fuzz
	ctest --test-dir build/engine --output-on-failure
	node --no-experimental-fetch build/wasm/kindra-wasm-golden.cjs
	node --no-experimental-fetch build/wasm/kindra-wasm-raster-check.cjs
	node --no-experimental-fetch build/wasm/kindra-wasm-oom-check.cjs
	npx tsc --noEmit -p .
	npx vitest run
	ctest --test-dir build/shell --output-on-failure
	npx playwright test

# Native (Google Benchmark) and WebAssembly-in-Chromium timings of the raster kernels, compositing,
# selections, and adjustments, filters and resampling, side by side;
# then the viewport in the real studio (pen-to-frame time, panning frame time) and drawing with a
# brush there (frame rate while a stroke runs, pen press to first dab), the marching ants of a
# 50 000-segment selection outline, and an adjustment's and a filter's slider to screen.
bench: engine wasm shell
	cmake --build build/wasm --target kindra-bench-wasm kindra-composite-bench-wasm kindra-selection-bench-wasm \
	  kindra-adjust-bench-wasm -j$(JOBS)
	node engine/bench/wasm/run_bench.mjs
	node engine/bench/wasm/run_composite_bench.mjs
	node engine/bench/wasm/run_selection_bench.mjs
	node engine/bench/wasm/run_adjust_bench.mjs
	node app/bench/view_bench.mjs
	node app/bench/stroke_bench.mjs
	node app/bench/ants_bench.mjs
	node app/bench/adjust_bench.mjs

setup:
	@tools/setup.sh

# The set-up's Node.js step, as a machine with Node.js 18 and one with Node.js 22 see it, against
# a stand-in registry package (it fetches nothing); part of `make test`.
setup-check: setup
	tools/setup-node-test.sh
test: setup-check

engine: setup
	@[ -f build/engine/CMakeCache.txt ] || cmake -S engine -B build/engine -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/engine -j$(JOBS)

wasm: setup
	@[ -f build/wasm/CMakeCache.txt ] || emcmake cmake -S engine -B build/wasm -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/wasm -j$(JOBS)

# The decoders of outside files, built with clang, AddressSanitizer and libFuzzer, each run
# briefly over its seed corpus.
fuzz: setup
	@[ -f build/fuzz/CMakeCache.txt ] || CC=clang CXX=clang++ cmake -S engine -B build/fuzz -DKINDRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/fuzz --target fuzzers -j$(JOBS)
	tools/run-fuzzers.sh

app: wasm
	node app/build.mjs

shell: app
	@[ -f build/shell/CMakeCache.txt ] || cmake -S shell -B build/shell -DCMAKE_BUILD_TYPE=Release -DKINDRA_APP_DIR=$(APP_DIR) >/dev/null
	cmake --build build/shell -j$(JOBS)

clean:
	rm -rf build/engine build/wasm build/app build/shell build/fuzz
