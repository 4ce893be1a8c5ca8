# Thin wrapper over the CMake presets and CTest.
#   make demo   a full sweep of quorvel against the simulated lamp board
#               (builds quorvel and lampsim only); BOARD=arduino, echo,
#               strict or speed makes the board as awkward as real ones
#   make test   every test: the tree's layout (scripts/check-format), native
#               build, both Windows builds, the packages, both suites; the
#               native suite again under ASan+UBSan; each fuzz target on its
#               seed corpus, then a fixed count of runs from a fixed seed
#   make dist   the packages a technician is handed, in build/dist
#   scripts/fuzz-long   the fuzz targets for a long while (10 min each) from
#               fresh seeds; what it finds goes into tests/fuzz/corpus

.PHONY: all deps native windows windows64 release sanitize fuzz dist test demo clean

all: native windows windows64

deps:
	@scripts/install-deps

# One target per CMake preset, configured and built the same way:
#   native     Linux, with the tests
#   windows    the shipped quorvel.exe: 32-bit, for XP SP3 and every later Windows
#   windows64  the same source as a 64-bit exe: this machine's Wine runs only 64-bit code
#   release    the static Linux programs for the package
#   sanitize   the native suites under ASan+UBSan
#   fuzz       the libFuzzer targets (clang 16)
PRESETS := native windows windows64 release sanitize fuzz

$(PRESETS): deps
	cmake --preset $@
	cmake --build --preset $@

dist: windows release
	packaging/dist

# The layout check first: it takes seconds and names the files to fix.
test: deps
	scripts/check-format
	$(MAKE) native windows windows64 dist sanitize fuzz
	ctest --preset native
	ctest --preset sanitize
	ctest --preset fuzz

# The demo builds only the two programs it runs (preset demo, no tests),
# after installing only what that build needs.
demo:
	@scripts/install-deps demo
	cmake --preset demo
	cmake --build --preset demo
	QUORVEL_BUILD=$(CURDIR)/build/demo-programs scripts/demo $(BOARD)

clean:
	rm -rf build

# Benchmarks beside the limits and peer tools (not part of test): bench/RESULTS.md
.PHONY: bench
bench: deps
	bench/run
