# Thin wrapper over the CMake presets and CTest.
#   make demo   a full sweep of quorvel against the simulated lamp board
#   make test   every test: native build, both Windows builds, the packages,
#               both suites; the native suite again under ASan+UBSan; each
#               fuzz target briefly
#   make dist   the packages a technician is handed, in build/dist
#   scripts/fuzz-long   the fuzz targets for a long while (10 min each)

.PHONY: all deps native windows windows64 release sanitize fuzz dist test demo clean

all: native windows windows64

deps:
	@scripts/install-deps

native: deps
	cmake --preset native
	cmake --build --preset native

# The shipped quorvel.exe: 32-bit, for XP SP3 and every later Windows.
windows: deps
	cmake --preset windows
	cmake --build --preset windows

# The same source as a 64-bit exe: this machine's Wine runs only 64-bit code.
windows64: deps
	cmake --preset windows64
	cmake --build --preset windows64

release: deps
	cmake --preset release
	cmake --build --preset release

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

dist: windows release
	packaging/dist

test: native windows windows64 dist sanitize fuzz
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
