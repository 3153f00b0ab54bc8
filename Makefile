# Phonarium: the two commands of the README.
#   make run   installs what is missing, builds (release), starts the control panel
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

run: build
	@if [ -x $(BUILD)/bin/phonarium ]; then \
	  $(BUILD)/bin/phonarium; \
	else \
	  echo "The control panel is not built yet: 'make run' will start it (build/bin/phonarium) once it lands."; \
	  exit 1; \
	fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bin/phonarium-bench

clean:
	rm -rf $(BUILD)
