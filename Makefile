# The user's interface to the build. CMake does the work underneath.
BUILD       ?= build
ASAN_BUILD  ?= build/asan
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX      ?= /usr/local
# The fuzz targets: clang's libFuzzer in a build of their own; `make fuzz` runs each target
# for FUZZ_SECONDS, `make test` for a few.
FUZZ_BUILD   ?= build/fuzz
FUZZ_CXX     ?= clang++-16
FUZZ_SECONDS ?= 600

.PHONY: all deps configure test run clean install uninstall deb bench fuzz fuzz-build

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/ensure-deps

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DVARLOSK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

test: all $(ASAN_BUILD)/CMakeCache.txt fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE no-sanitizer
	fuzz/run-fuzzers $(FUZZ_BUILD) 5

fuzz-build: deps
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || cmake -S . -B $(FUZZ_BUILD) \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DVARLOSK_FUZZ=ON -DVARLOSK_TESTS=OFF -DVARLOSK_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)

# Splits docs/sample.txt (as SAMPLE.TXT) in a fresh $(RUN_DIR); with DOC=path, splits that
# document in the directory make works in, $(CURDIR) (the one given with -C, if any). The
# transcript goes to make's standard output, the keys come from make's standard input; a run
# that does not end normally fails the target.
RUN_DIR ?= $(BUILD)/run
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target varlosk
	@program='$(abspath $(BUILD))/varlosk'; \
	if [ -n '$(subst ','\'',$(DOC))' ]; then \
	  dir='$(CURDIR)'; name='$(subst ','\'',$(DOC))'; \
	else \
	  dir='$(abspath $(RUN_DIR))'; name=SAMPLE.TXT; \
	  rm -rf "$$dir" && mkdir -p "$$dir" && cp docs/sample.txt "$$dir/$$name" || exit 1; \
	fi; \
	printf '$$ cd %s && varlosk %s\n' "$$dir" "$$name"; \
	status=0; (cd "$$dir" && "$$program" "$$name") || status=$$?; \
	echo; \
	for file in ODD.TXT EVEN.TXT; do \
	  if [ -e "$$dir/$$file" ]; then where="$$dir/$$file"; else where="not written"; fi; \
	  printf '%-12s %s\n' "$$file:" "$$where"; \
	done; \
	echo "exit status: $$status"; \
	exit $$status

# An optimised program timed against the tools a user would use instead; the documents
# and the table (results.txt) are kept in $(BENCH_DIR).
BENCH_BUILD ?= build/release
BENCH_DIR   ?= build/bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVARLOSK_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target varlosk measure varlosk_micro_bench
	bench/run-bench $(BENCH_BUILD) $(BENCH_DIR)

# Honours PREFIX and DESTDIR; the install rules are CMake's (packaging/CMakeLists.txt).
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: configure
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/packaging/uninstall.cmake

deb: all
	cd $(BUILD) && cpack -G DEB
