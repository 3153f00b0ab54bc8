# Phonarium: the two commands of the README.
#   make run   installs what is missing, builds the control panel (release) and starts it
#   make test  installs what is missing, builds, runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the control panel and what it links: tests and benchmarks are built by 'make test' and
# 'make bench'.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target phonarium
	@$(BUILD)/bin/phonarium

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target phonarium-bench
	@$(BUILD)/bin/phonarium-bench

clean:
	rm -rf $(BUILD)
