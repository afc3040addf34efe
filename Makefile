# The two set-up commands of the README, and a few helpers.
#   make run    install what is missing, build, make the demo table, run primelookup on it
#   make test   install what is missing, build, run every test (plain and sanitized builds)
#   make bench  build and run the benchmarks (never part of `make test`)

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
DEMO_TABLE := demo/PRIMES.DAT
DEMO_LIMIT := 100000000

.PHONY: all deps build build-asan test run bench demo clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build build-asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

$(DEMO_TABLE): | build
	@mkdir -p demo
	$(BUILD)/bin/primetable --below $(DEMO_LIMIT) -o $(DEMO_TABLE)

demo: build $(DEMO_TABLE)

run: demo
	cd demo && ../$(BUILD)/bin/primelookup

bench: build
	$(BUILD)/bin/suite_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
