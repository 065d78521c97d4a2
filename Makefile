# KORU: `make run` installs what is missing, builds and plays the demo game;
# `make test` installs, builds and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= 2
FUZZ_SECONDS ?= 10
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-fast test-asan fuzz-smoke bench golden format clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/koru $(ARGS)

# The sanitizer build and the fuzz smoke run first, the main suite last, so the last summary
# printed is the whole suite's.
test: build test-asan fuzz-smoke test-fast

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORU_SANITIZE=ON \
	  -DKORU_WITH_TOOLS=OFF -DKORU_WITH_SDL=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

fuzz-smoke: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORU_FUZZ=ON -DKORU_WITH_TOOLS=OFF -DKORU_WITH_SDL=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@bash scripts/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	./$(BUILD)/koru-bench $(BENCH_ARGS)

# Rewrites the golden frames in tests/golden/ from the current engine. Look at every changed
# picture before committing it.
golden: build
	@bash scripts/update-golden $(BUILD)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
