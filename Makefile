# Front for the two everyday commands; both install what is missing first.
PRESET ?= default
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: setup configure build demo demo-footage test bench fuzz clean

setup:
	@bash scripts/setup.sh

configure: setup
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# The tool pulls in what it runs: the node and the stand-in framework.
demo: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target kivnode-sim
	$(BUILD)/out/kivnode-sim run

# The same session on real footage: the sample clip under tests/tools/data,
# analysed by the OpenCV framework; snapshots of real frames go to build/.
FOOTAGE ?= tests/tools/data/footage/pedestrians.avi
demo-footage: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target kivnode-sim
	$(BUILD)/out/kivnode-sim run --video $(FOOTAGE) --snapshots $(BUILD)/footage-snapshots

test: build
	ctest --preset $(PRESET) -j $(JOBS)

bench: setup
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	build/bench/out/threadpool_bench

# Every fuzz target for FUZZ_SECONDS each, JOBS at a time; findings fail it.
FUZZ_SECONDS ?= 600
fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/fuzz.sh -t $(FUZZ_SECONDS) -j $(JOBS)

clean:
	rm -rf build
