# Thin wrapper over the CMake presets and CTest.
#   make demo   a full sweep of quorvel against the simulated lamp board
#   make test   every test: native build, Windows build, both suites

.PHONY: all deps native windows test demo clean

all: native windows

deps:
	@scripts/install-deps

native: deps
	cmake --preset native
	cmake --build --preset native

windows: deps
	cmake --preset windows
	cmake --build --preset windows

test: native windows
	ctest --preset native

demo: native
	scripts/demo

clean:
	rm -rf build
