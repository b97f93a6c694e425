# Thin driver over CMake presets. `make check` builds and runs every test;
# `make demo` runs the tool on the bundled example. Both leave build/quib-inline.
PRESET ?= $(if $(CI),ci,dev)

.PHONY: all build check demo sanitize release fuzz clean

all: build

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

check:
	cmake --workflow --preset $(PRESET)

sanitize:
	cmake --workflow --preset sanitize

release:
	cmake --preset release
	cmake --build --preset release

demo: build
	cd examples && ../build/quib-inline main.trs

clean:
	rm -rf build build-release build-sanitize build-fuzz

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
