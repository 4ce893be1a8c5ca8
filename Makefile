# Thin wrapper over the CMake presets and CTest.
#   make demo   a full sweep of quorvel against the simulated lamp board
#   make test   every test: native build, Windows build, both suites; the
#               native suite again under ASan+UBSan; each fuzz target briefly
#   scripts/fuzz-long   the fuzz targets for a long while (10 min each)

.PHONY: all deps native windows sanitize fuzz test demo clean

all: native windows

deps:
	@scripts/install-deps

native: deps
	cmake --preset native
	cmake --build --preset native

windows: deps
	cmake --preset windows
	cmake --build --preset windows

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

test: native windows sanitize fuzz
	ctest --preset native
	ctest --preset sanitize
	ctest --preset fuzz

demo: native
	scripts/demo

clean:
	rm -rf build

# Benchmarks beside the limits and peer tools (not part of test): bench/RESULTS.md
.PHONY: bench
bench: deps
	bench/run
