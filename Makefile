# Cantolux: `make run` installs what is missing, builds and starts the player;
# `make test` does the same set-up and runs every test headless.
BUILD ?= build
ARGS ?=
JOBS ?= 2
# The tests expect the first start's Portuguese, whatever the desktop speaks.
HEADLESS = QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LANG=C.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES=

.PHONY: deps build run test test-asan bench fuzz screenshot install deb clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/cantolux $(ARGS)

test: build
	cd $(BUILD) && $(HEADLESS) ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCANTOLUX_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(HEADLESS) ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/bench_formats $(BUILD)/fixtures/mono.mp3
	$(BUILD)/bench/bench_online
	@if [ -x $(BUILD)/bench/bench_player ]; then ./scripts/bench-player.sh $(BUILD); fi
	@if [ -x $(BUILD)/bench/bench_align ]; then for l in en pt fr de es it; do \
	  $(BUILD)/bench/bench_align $$l $(BUILD)/fixtures/band_$$l.mp3 $(BUILD)/fixtures/band_$$l-loud.mp3 \
	    $(BUILD)/fixtures/band_$$l.truth $(BUILD)/fixtures/band_$$l.txt; done; fi
	@if [ -x $(BUILD)/bench/bench_align_real ]; then $(BUILD)/bench/bench_align_real; fi
	@if [ -x $(BUILD)/bench/bench_soundmap ]; then \
	  if [ ! -f $(BUILD)/fixtures/long_vbr.mp3 ]; then \
	    $(BUILD)/tools/make_tone_wav $(BUILD)/fixtures/long_vbr.wav 240 44100 2 && \
	    lame --quiet -V 2 $(BUILD)/fixtures/long_vbr.wav $(BUILD)/fixtures/long_vbr.mp3 && \
	    rm -f $(BUILD)/fixtures/long_vbr.wav; fi; \
	  $(BUILD)/bench/bench_soundmap $(BUILD)/fixtures/long_vbr.mp3 \
	    $(BUILD)/fixtures/band_en.mp3 $(BUILD)/fixtures/band_en.truth \
	    $(BUILD)/fixtures/band_pt.mp3 $(BUILD)/fixtures/band_pt.truth \
	    --loud $(BUILD)/fixtures/band_en-loud.mp3 $(BUILD)/fixtures/band_en.truth \
	    $(BUILD)/fixtures/band_pt-loud.mp3 $(BUILD)/fixtures/band_pt.truth; fi

# libFuzzer targets (clang, sanitizers). Run one with, for example:
#   build-fuzz/fuzz/fuzz_id3v2 -max_total_time=600 fuzz-corpus/id3v2
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCANTOLUX_FUZZ=ON \
	  -DCANTOLUX_GUI=OFF -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)

# Installs as a desktop program under PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same build: build/packages/cantolux_<version>_<arch>.deb
deb: build
	cd $(BUILD) && cpack -G DEB

screenshot: build
	./scripts/screenshot.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
