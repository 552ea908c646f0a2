# The user's interface to the build. CMake does the work underneath.
#
# Every path below starts from the directory of this Makefile, so `make -C dir target` and
# `make -f dir/Makefile target` work from anywhere.
SOURCE_DIR  := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
BUILD       ?= $(SOURCE_DIR)/build
ASAN_BUILD  ?= $(BUILD)/asan
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX      ?= /usr/local
# The fuzz targets: clang's libFuzzer in a build of their own; `make fuzz` runs each target
# for FUZZ_SECONDS, `make test` for a few.
FUZZ_BUILD   ?= $(BUILD)/fuzz
FUZZ_CXX     ?= clang++-16
FUZZ_SECONDS ?= 600
# The optimised program (Release, linked as a whole): what is installed, packaged and timed.
RELEASE_BUILD ?= $(BUILD)/release
# The native Windows console program, cross-built with mingw-w64 and tested under wine.
WINDOWS_BUILD ?= $(BUILD)/windows
# The Debian packages of a goal: tools/ensure-deps holds one list per goal.
ensure_deps = @'$(SOURCE_DIR)/tools/ensure-deps' $(1)
# make's own "Entering directory" lines around CMake's builds say nothing to a user.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure test run clean install uninstall deb bench fuzz fuzz-build \
        asan-build release release-configure windows windows-tests test-arch test-clang

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# `make deps GOAL=name` checks the packages of one goal; all the tests need, by default.
GOAL ?= test
deps:
	$(call ensure_deps,$(GOAL))

configure:
	$(call ensure_deps,all)
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S $(SOURCE_DIR) -B $(BUILD) $(CMAKE_FLAGS)

asan-build:
	$(call ensure_deps,all)
	@[ -f $(ASAN_BUILD)/CMakeCache.txt ] || cmake -S $(SOURCE_DIR) -B $(ASAN_BUILD) \
	  -DVARLOSK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Builds, tests and fuzzes, printing one short line for each step; a failure's whole output
# is printed at the end, and every step's output is kept in $(BUILD)/test-logs.
test:
	$(call ensure_deps,test)
	@'$(SOURCE_DIR)/tools/run-tests' '$(MAKE)' '$(SOURCE_DIR)/Makefile' '$(abspath $(BUILD))' \
	  '$(abspath $(ASAN_BUILD))' '$(abspath $(FUZZ_BUILD))' '$(JOBS)' '$(abspath $(WINDOWS_BUILD))'

# The program and its tests built with clang in $(CLANG_BUILD) and run there, the valgrind
# runs included (DWARF 4, which the valgrind of Debian 12 reads; clang's default is 5).
CLANG_BUILD ?= $(BUILD)/clang
CLANG_CXX   ?= clang++
test-clang:
	$(call ensure_deps,test-clang)
	@[ -f $(CLANG_BUILD)/CMakeCache.txt ] || cmake -S $(SOURCE_DIR) -B $(CLANG_BUILD) \
	  -DCMAKE_CXX_COMPILER=$(CLANG_CXX) -DCMAKE_CXX_FLAGS=-gdwarf-4 $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -LE '^windows$$'

# The program and its tests built for i686, s390x (big-endian), arm64 and armhf in
# $(ARCH_BUILD)/ARCH, and the tests run there: natively where the kernel can, under
# qemu-user otherwise. ARCHES=ppc64el (or armel, riscv64, mips64el) takes another.
# $(ARCH_BUILD)/ARCH/run runs that build's program as the native one is run.
ARCH_BUILD ?= $(BUILD)/arch
ARCHES     ?= i686 s390x arm64 armhf
test-arch:
	$(call ensure_deps,test-arch)
	@$(SOURCE_DIR)/tools/test-arch '$(abspath $(ARCH_BUILD))' '$(JOBS)' $(ARCHES)

# varlosk.exe and the ZIP with it, the README and the manual for Windows users as CR LF
# text, and the sample document; no test program. windows-tests builds the same tree with
# the Windows tests, for make test. $(1) is whether the tree has the tests.
windows_configure = grep -qx 'VARLOSK_TESTS:BOOL=$(1)' $(WINDOWS_BUILD)/CMakeCache.txt \
	  2>/dev/null || cmake -S $(SOURCE_DIR) -B $(WINDOWS_BUILD) -DVARLOSK_TESTS=$(1) \
	  -DCMAKE_TOOLCHAIN_FILE=$(SOURCE_DIR)/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release

windows:
	$(call ensure_deps,windows)
	@$(call windows_configure,OFF)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && cpack -G ZIP

windows-tests:
	$(call ensure_deps,windows-tests)
	@$(call windows_configure,ON)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && cpack -G ZIP

fuzz-build:
	$(call ensure_deps,fuzz)
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || cmake -S $(SOURCE_DIR) -B $(FUZZ_BUILD) \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DVARLOSK_FUZZ=ON -DVARLOSK_TESTS=OFF -DVARLOSK_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	$(SOURCE_DIR)/fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Also the one thing the tests keep outside the build tree, when they must: the wine prefix
# of the unprivileged user for a build tree that user cannot reach.
clean:
	@'$(SOURCE_DIR)/tests/windows/wine-session' clean '$(WINDOWS_BUILD)'
	rm -rf '$(BUILD)'

# Splits docs/sample.txt (as SAMPLE.TXT) in a fresh $(RUN_DIR); with DOC=path, splits that
# document in the directory make works in, $(CURDIR) (the one given with -C, if any). The
# program is the optimised one that `make install` installs. The transcript goes to make's
# standard output, the keys come from make's standard input; tools/make-run names the page
# files the run wrote and tells its exit status, and a run that ends other than normally
# fails the target.
RUN_DIR ?= $(BUILD)/run
run: release
	@if [ -n '$(subst ','\'',$(DOC))' ]; then \
	  dir='$(CURDIR)'; name='$(subst ','\'',$(DOC))'; \
	else \
	  dir='$(abspath $(RUN_DIR))'; name=SAMPLE.TXT; \
	  rm -rf "$$dir" && mkdir -p "$$dir" && cp '$(SOURCE_DIR)/docs/sample.txt' "$$dir/$$name" || \
	    exit 1; \
	fi; \
	exec '$(SOURCE_DIR)/tools/make-run' '$(abspath $(RELEASE_BUILD))/varlosk' "$$dir" "$$name"

# Debian's compiler and linker flags for what is installed and packaged: stack protector,
# FORTIFY, RELRO with BIND_NOW, and PIE (the compiler's default). A warning stays a
# warning there, so -Werror and its kin are left out; the trees the tests build keep them.
BUILD_FLAGS     = $(shell cd $(SOURCE_DIR) && DEB_BUILD_MAINT_OPTIONS=hardening=+all \
                    dpkg-buildflags --get $(1) 2>/dev/null)
RELEASE_CXXFLAGS ?= $(filter-out -Werror%,$(call BUILD_FLAGS,CPPFLAGS) $(call BUILD_FLAGS,CXXFLAGS))
RELEASE_LDFLAGS  ?= $(call BUILD_FLAGS,LDFLAGS)

# The program alone: no test and no benchmark, so nothing but what the program needs.
# How the optimised tree is configured, for make install and make deb as for make bench.
# The prefix is built in: varlosk-print looks for varlosk in its bin directory.
release_options = -DCMAKE_BUILD_TYPE=Release -DVARLOSK_TESTS=OFF -DVARLOSK_WARNINGS_AS_ERRORS=OFF \
	  -DCMAKE_CXX_FLAGS='$(RELEASE_CXXFLAGS)' -DCMAKE_EXE_LINKER_FLAGS='$(RELEASE_LDFLAGS)' \
	  -DCMAKE_INSTALL_PREFIX='$(PREFIX)'

release-configure:
	$(call ensure_deps,program)
	@grep -qxF 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' $(RELEASE_BUILD)/CMakeCache.txt 2>/dev/null || \
	  cmake -S $(SOURCE_DIR) -B $(RELEASE_BUILD) $(release_options) -DVARLOSK_BENCH=OFF $(CMAKE_FLAGS)

release: release-configure
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target varlosk varlosk-print varlosk_man_page

# An optimised program timed against the tools a user would use instead; the documents
# and the table (results.txt) are kept in $(BENCH_DIR). BASELINE=commit times the program
# of that commit beside it, run for run (bench/build-baseline builds it in
# $(BENCH_BUILD)/baseline). Both are built as the installed program is, so that timing
# the tree never leaves it configured otherwise for make install and make deb.
BENCH_BUILD ?= $(RELEASE_BUILD)
BENCH_DIR   ?= $(BUILD)/bench
BASELINE    ?=
bench:
	$(call ensure_deps,bench)
	cmake -S $(SOURCE_DIR) -B $(BENCH_BUILD) $(release_options) -DVARLOSK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target varlosk measure varlosk_micro_bench
	@baseline=; label=; \
	if [ -n '$(BASELINE)' ]; then \
	  baseline=$$(JOBS=$(JOBS) CXXFLAGS='$(RELEASE_CXXFLAGS)' LDFLAGS='$(RELEASE_LDFLAGS)' \
	    $(SOURCE_DIR)/bench/build-baseline '$(BASELINE)' $(BENCH_BUILD)/baseline) || exit 1; \
	  label="commit $$(git -C $(SOURCE_DIR) rev-parse --short '$(BASELINE)^{commit}')"; \
	fi; \
	BASELINE_PROGRAM="$$baseline" BASELINE_LABEL="$$label" \
	  $(SOURCE_DIR)/bench/run-bench $(BENCH_BUILD) $(BENCH_DIR)

# The optimised program, stripped. Honours PREFIX and DESTDIR; the install rules are CMake's
# (packaging/CMakeLists.txt).
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)" --strip

uninstall: release-configure
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(RELEASE_BUILD)/packaging/uninstall.cmake

# The package is made in $(RELEASE_BUILD), from the optimised program, stripped; its files
# carry the time of the last commit, so that the same sources give the same package.
deb:
	$(call ensure_deps,deb)
	@$(MAKE) -f '$(SOURCE_DIR)/Makefile' release PREFIX=/usr
	cd $(RELEASE_BUILD) && \
	  SOURCE_DATE_EPOCH=$$(git -C $(SOURCE_DIR) log -1 --format=%ct 2>/dev/null || echo 0) \
	  cpack -G DEB
