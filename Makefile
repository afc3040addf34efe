# The two set-up commands of the README, and a few helpers.
#   make run    install what is missing, build, make the demo table, run primelookup on it
#   make test   install what is missing, build, run every test (plain and sanitized builds)
#   make bench  build and run the benchmarks (never part of `make test`)
#   make install  build, then install the programs and man pages under $(DESTDIR)$(PREFIX)
#   make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (never part of `make test`)

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc)
DEMO_TABLE := demo/PRIMES.DAT
DEMO_LIMIT := 100000000
PREFIX     ?= /usr/local
BINDIR     ?= $(PREFIX)/bin
MANDIR     ?= $(PREFIX)/share/man
PROGRAMS   := primelookup bigprimes primegaps primetable

.PHONY: all deps build build-asan test run bench demo install clean fuzz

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

# The program's own exit status (63 for a run-time error) is its answer,
# not a failure of make.
run: demo
	cd $(dir $(DEMO_TABLE)) && $(abspath $(BUILD))/bin/primelookup || true

# Every program that is built, and every man page in docs/.
install: build
	install -d "$(DESTDIR)$(BINDIR)" "$(DESTDIR)$(MANDIR)/man1"
	@for program in $(PROGRAMS); do \
	  if [ -x "$(BUILD)/bin/$$program" ]; then \
	    echo "install $$program"; install -m 755 "$(BUILD)/bin/$$program" "$(DESTDIR)$(BINDIR)/"; \
	  fi; \
	done
	install -m 644 docs/*.1 "$(DESTDIR)$(MANDIR)/man1/"

bench: build
	$(BUILD)/bin/suite_bench

# libFuzzer with clang: coverage, both sanitizers and assertions in every library.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
