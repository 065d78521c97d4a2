# KORU: `make run` installs what is missing, builds and plays the demo game;
# `make test` installs, builds and runs every test.
BUILD ?= build
SAN_BUILD ?= build-san
JOBS ?= 2
FUZZ_SECONDS ?= 10
CMAKE_FLAGS ?=

.PHONY: web web-deps test-web bench-web
.PHONY: all deps configure build run test test-fast sanitize-build test-sanitize test-asan fuzz-smoke bench golden format clean install package

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/koru $(ARGS)

# The sanitizer build first, then the browser build in headless Chromium, the main suite last,
# so the last summary printed is the whole suite's. One clang build serves both the sanitizer run of the tests (ASan + UBSan) and the fuzz
# targets, which get a short smoke run.
test: build test-sanitize test-web test-fast

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

sanitize-build: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORU_SANITIZE=ON -DKORU_FUZZ=ON -DKORU_WITH_TOOLS=OFF -DKORU_WITH_SDL=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j$(JOBS)

test-asan: sanitize-build
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -j$(JOBS)

fuzz-smoke: sanitize-build
	@bash scripts/fuzz-smoke $(SAN_BUILD) $(FUZZ_SECONDS)

test-sanitize: test-asan fuzz-smoke

bench: build bench-web
	./$(BUILD)/koru-bench $(BENCH_ARGS)
	@bash scripts/idle-cpu $(BUILD)
	@bash scripts/memory-use $(BUILD)
	@bash scripts/start-up-time $(BUILD)

# Rewrites the golden frames in tests/golden/ from the current engine. Look at every changed
# picture before committing it.
golden: build
	@bash scripts/update-golden $(BUILD)

# `make install PREFIX=DIR` (default /usr/local) installs the programs, the demo game, the
# desktop entry and the manual pages; `make package` builds a .deb in the build folder.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# `make web`: the engine for WebAssembly in $(WEB) (koru.js, koru.wasm, index.html and the demo
# game), ready for any static web server: `python3 -m http.server -d build-web`. The libraries
# it links are cross-built once per build folder (scripts/web-deps).
WEB ?= build-web
EMENV = NODE_PATH=/usr/share/nodejs

web-deps:
	@bash scripts/install-web-deps $(WEB)
	@JOBS=$(JOBS) $(EMENV) bash scripts/web-deps $(WEB)

web: build web-deps
	@$(EMENV) emcmake cmake -S . -B $(WEB)/engine -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(EMENV) cmake --build $(WEB)/engine -j$(JOBS)
	@mkdir -p $(WEB)/runtime
	@cp $(WEB)/engine/koru.js $(WEB)/engine/koru.wasm web/index.html web/koru-page.js $(WEB)/runtime/
	@./$(BUILD)/koru-tool web $(BUILD)/demo-game $(WEB) --runtime $(WEB)/runtime

# The browser test: the demo in headless Chromium against the native engine.
test-web: web
	@node tests/web/browser_test.mjs $(BUILD) $(WEB)

bench-web: web
	@node tests/web/browser_test.mjs --bench $(BUILD) $(WEB)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(WEB)
