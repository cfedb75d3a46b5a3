# The front door: `make run` prints the mixed-timing report (and builds the
# tool), `make test` builds everything with warnings as errors and runs the
# whole suite, `make install` puts the library, the tool, its man page and its
# bash completion under PREFIX, `make test-sanitize` runs the suite again
# under the sanitizers, `make test-clang` with Clang and libc++, `make lint`
# checks the format and runs clang-tidy, `make bench` measures the speed and
# `make fuzz` runs the fuzz targets under libFuzzer, `make package` builds the
# Debian packages and checks them with lintian. Each installs the Debian
# packages it needs that are missing, and only those, when run as root
# (deps/install_packages.sh); `make test-fresh` proves that on a bare Debian 12.

PRESET   := release
BUILD    := build/$(PRESET)
PREFIX   := /usr/local
# What `make install` builds: the library, the tool, its man page and completion.
INSTALL_TARGETS := zarn_exchange zarn-exchange zarn_exchange_manual
# The report and the tool (make run, make install): a compiler and CMake.
TOOL_PACKAGES := cmake ninja-build g++
# The Python package, built and tested for Debian's /usr/bin/python3 (pip
# builds a wheel of it); mypy holds its stubs to the module (stubtest) and to
# users' code (--strict).
PYTHON_BUILD_PACKAGES := pybind11-dev python3-dev
PYTHON_PACKAGES := $(PYTHON_BUILD_PACKAGES) python3-pybind11 python3-numpy \
                   python3-pytest python3-venv python3-setuptools python3-wheel python3-mypy \
                   python3-pandas
# The shared library's ABI, held to its baseline by make test and written
# anew by make abi-baseline: libabigail's abidw and abidiff.
ABI_PACKAGES := abigail-tools
# The whole suite (make test), and the builds that build it again.
PACKAGES := $(TOOL_PACKAGES) libgtest-dev pkg-config \
            nlohmann-json3-dev libpugixml-dev librapidcheck-dev \
            mandoc shellcheck $(ABI_PACKAGES) $(PYTHON_PACKAGES)
ABI_BUILD := build/abi
# Only `make bench` and `make bench-plot` need these (procps for free(1)).
BENCH_PACKAGES := libbenchmark-dev hyperfine jq time procps gnuplot-nox
# The second toolchain (make test-clang), libFuzzer's run-time and the
# symbolizer (make fuzz), and the format and lint tools (make format, make
# lint), all of one LLVM release, whose binary names are pinned here.
# GoogleTest is built from Debian's sources with libc++.
CLANG_PACKAGES := clang-16 libc++-16-dev libc++abi-16-dev googletest
FUZZ_PACKAGES := $(CLANG_PACKAGES) libclang-rt-16-dev llvm-16
LINT_PACKAGES := $(CLANG_PACKAGES) clang-format-16 clang-tidy-16
CLANG_FORMAT := clang-format-16
CLANG_TIDY := clang-tidy-16
CLANG := clang++-16
RUN_CLANG_TIDY := run-clang-tidy-16

# The explorer page's module (make explorer): Clang for WebAssembly with
# WASI's C library and libc++ (Clang looks for the wasm32 headers beside the
# host's, so libc++-16-dev too), LLVM's archiver (binutils' cannot index wasm
# objects), and Python for the script that makes the page one file; its tests (make test-explorer) drive Debian's Chromium with
# playwright-core from npm (tests/explorer/package-lock.json), which downloads
# no browser of its own, on Debian's Node.js.
WASM_PACKAGES := clang-16 lld-16 llvm-16 wasi-libc libc++-16-dev libc++-16-dev-wasm32 \
                 libc++abi-16-dev-wasm32 libclang-rt-16-dev-wasm32
EXPLORER_PACKAGES := cmake ninja-build python3 $(WASM_PACKAGES)
EXPLORER_TEST_PACKAGES := $(EXPLORER_PACKAGES) $(TOOL_PACKAGES) chromium nodejs npm
EXPLORER_PAGE := build/explorer/zarn-exchange-explorer.html
# `make install INSTALL_EXPLORER=no` leaves the page (and its WebAssembly
# toolchain) out, as the suite's install test does.
INSTALL_EXPLORER := yes
INSTALL_PACKAGES_OF_EXPLORER = $(if $(filter yes,$(INSTALL_EXPLORER)),$(EXPLORER_PACKAGES))

# The Debian packages (make package): CPack's DEB generator packs what the
# trees build/package/library, build/package/tool and build/wasm install,
# telling programs by file(1); dpkg-shlibdeps (dpkg-dev) finds their
# dependencies, lintian checks them.
PACKAGE_DIR := build/package
PACKAGE_PACKAGES := $(TOOL_PACKAGES) $(PYTHON_BUILD_PACKAGES) $(EXPLORER_PACKAGES) file dpkg-dev lintian

# make test-fresh: the commands it proves, each on a bare Debian 12 of its own
# (tests/fresh_machine.sh); FRESH_STEPS="test-sanitize lint" proves others.
FRESH_STEPS := run install explorer test-explorer test package

# Empty: every fuzz target, as fuzz/CMakeLists.txt lists them.
FUZZ_TARGETS :=
FUZZ_SECONDS := 600
FUZZ_SMOKE_SECONDS := 20

# The sources `make format` and `make lint` cover: every C++ file in git.
SOURCES = $(shell git ls-files '*.cpp' '*.hpp')

# Set-up output goes to stderr, so that `make run` prints only the report.
.PHONY: explorer test-explorer explorer-deps explorer-test-deps
.PHONY: package package-deps abi-baseline abi-deps
.PHONY: test-fresh fresh-deps tool-deps tool-configure explorer-deps-of-install
.PHONY: help run install test test-slow test-sanitize test-asan test-tsan test-clang format lint lint-format lint-tidy lint-documents bench bench-plot fuzz fuzz-smoke fuzz-merge deps clang-deps fuzz-deps lint-deps configure clang-configure fuzz-configure clean
help:
	@echo "make run    build in Release (the report and the tool) and run the mixed_timing report"
	@echo "make test   build everything (warnings as errors) and run the test suite, the Python"
	@echo "            package's pytest suite included; prints a summary, and the output of"
	@echo "            failing tests only"
	@echo "make install PREFIX=DIR  build (Release, not the tests) and install the library, its headers,"
	@echo "            the zarn-exchange tool, its man page and bash completion, and the explorer page"
	@echo "            (default /usr/local; INSTALL_EXPLORER=no leaves the page out)"
	@echo "make package  build the Debian packages in $(PACKAGE_DIR)/debs (the library, -dev, the tool,"
	@echo "            the explorer page, the Python module) and check them with lintian"
	@echo "make abi-baseline  write the shared library's ABI to tests/abi/libzarn_exchange.abi, which"
	@echo "            make test holds it to: additions, or all of it once the version has a new soname;"
	@echo "            and the listing of the public declarations, tests/abi/public_declarations.txt"
	@echo "make test-slow  run the slow tests too (every 32-bit word decoded and encoded back)"
	@echo "make test-sanitize  run the suite under AddressSanitizer+UBSan (build/asan), and the tests"
	@echo "            that start threads under ThreadSanitizer (build/tsan); any sanitizer report fails it"
	@echo "make bench  build in Release and run the benchmarks (planner, tool, memory, start-up)"
	@echo "make bench-plot  draw docs/plan-cost-by-count.svg from the last benchmark results"
	@echo "make test-clang  build with Clang 16 and libc++ (build/clang) and run its suite, which"
	@echo "            checks that the report and batch print what the GCC build prints"
	@echo "make format  lay out every C++ file with $(CLANG_FORMAT) (.clang-format)"
	@echo "make lint   fail on any file that make format would change (make lint-format), or any"
	@echo "            finding of $(CLANG_TIDY) (.clang-tidy) over the Clang build's sources (make lint-tidy),"
	@echo "            or of mandoc -T lint and shellcheck over the man page and the bash completion"
	@echo "            (make lint-documents)"
	@echo "make fuzz   run each fuzz target under libFuzzer for FUZZ_SECONDS (default $(FUZZ_SECONDS)) s,"
	@echo "            findings in build/fuzz/findings; fails when any crash, leak, timeout or"
	@echo "            out-of-memory was found; FUZZ_TARGETS=\"NAME...\" runs only those"
	@echo "make fuzz-smoke  the same for $(FUZZ_SMOKE_SECONDS) s per target, as CI runs it"
	@echo "make fuzz-merge  add what the last make fuzz found that adds coverage to fuzz/corpus"
	@echo "make explorer  build the explorer page, $(EXPLORER_PAGE): one file that opens"
	@echo "            in a browser from disk, the planner in WebAssembly (build/wasm)"
	@echo "make test-explorer  build the page and the tool, and test the page's module against the"
	@echo "            tool in Node and the page in Chromium (tests/explorer)"
	@echo "make test-fresh  run make $(FRESH_STEPS) each on a bare Debian 12 root of its"
	@echo "            own (mmdebstrap, build/fresh): proves that each installs what it needs;"
	@echo "            FRESH_STEPS=\"NAME...\" proves other commands"
	@echo "make clean  remove the build tree"

run: tool-configure
	@cmake --build --preset $(PRESET) --target mixed_timing zarn-exchange zarn_exchange_manual >&2
	@./$(BUILD)/examples/mixed_timing

# The build's own lines go to a log, shown only when the build fails.
test: configure
	@echo "building $(BUILD) ..." >&2
	@cmake --build --preset $(PRESET) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log >&2; exit 1; }
	@tests/run.sh $(PRESET) $(BUILD)

# A step whose output goes to a log: when it fails, the log's first errors
# and one line that says what failed. $(call logged,WHAT,LOG,COMMAND)
logged = { $(3); } >$(2) 2>&1 || { \
  { grep -A 2 -E 'error|Error|FAILED' $(2) || tail -n 12 $(2); } | head -n 16 >&2; \
  echo "$(1) failed (full log: $(2))$(LOGGED_CONSEQUENCE)" >&2; exit 1; }

# From the release build that `make test` and `make run` use, and only what
# is installed (not the tests). Everything is built before anything is
# installed, so that a failed build leaves the prefix as it was.
install: LOGGED_CONSEQUENCE = ; nothing was installed under $(PREFIX)
install: tool-configure explorer-deps-of-install
	@$(call logged,building the library and the tool,$(BUILD)/make-install.log,\
	  cmake --build $(BUILD) --target $(INSTALL_TARGETS))
	@if [ "$(INSTALL_EXPLORER)" = yes ]; then $(EXPLORER_BUILD); fi
	@cmake --install $(BUILD) --prefix "$(PREFIX)" >$(BUILD)/install.log 2>&1 \
	  || { cat $(BUILD)/install.log >&2; echo "installing under $(PREFIX) failed" >&2; exit 1; }
	@sed 's/^-- //' $(BUILD)/install.log >&2
	@if [ "$(INSTALL_EXPLORER)" = yes ]; then \
	  cmake --install build/wasm --component explorer --prefix "$(PREFIX)" >build/wasm/install.log 2>&1 \
	  && sed -n 's/^-- [A-Za-z-]*: /explorer page: /p' build/wasm/install.log >&2 \
	  || { cat build/wasm/install.log >&2; echo "installing the explorer page under $(PREFIX) failed" >&2; exit 1; }; fi
	@echo "installed under $(PREFIX): put $(PREFIX)/bin on PATH; man zarn-exchange" >&2

test-slow: configure
	@cmake --build --preset $(PRESET) --target decode_roundtrip_test >&2
	@ctest --preset slow

# Each sanitizer has its own build tree; test-asan and test-tsan run one.
test-sanitize: test-asan test-tsan

test-asan test-tsan: test-%: deps
	@cmake --preset $* >&2
	@cmake --build --preset $* >&2
	@tests/run.sh $* build/$*

# The Clang build's suite compares the report's and the tool's output with the
# GCC build's, so it builds those two programs first.
test-clang: clang-configure tool-configure
	@cmake --build --preset $(PRESET) --target mixed_timing zarn-exchange >&2
	@cmake --build --preset clang >&2
	@tests/run.sh clang build/clang

clang-configure: clang-deps
	@cmake --preset clang >&2

format: lint-deps
	@$(CLANG_FORMAT) -i $(SOURCES)

lint: lint-format lint-tidy lint-documents

lint-format: lint-deps
	@$(CLANG_FORMAT) --dry-run --Werror $(SOURCES)

# The man page (mandoc -T lint) and the bash completion (shellcheck) as the
# release build makes them, and the Debian packages' maintainer scripts.
lint-documents: tool-configure lint-deps
	@cmake --build --preset $(PRESET) --target zarn_exchange_manual >&2
	@tests/lint_documents.sh $(BUILD)/tools/zarn-exchange.1 $(BUILD)/tools/zarn-exchange.bash \
	  $(wildcard packaging/*/*inst.in packaging/*/*rm.in)

# Over every source of the project the Clang build compiles (its compile
# database), and the project's headers through the sources that include them.
lint-tidy: clang-configure lint-deps
	@$(RUN_CLANG_TIDY) -quiet -clang-tidy-binary $(CLANG_TIDY) -p build/clang \
	  "^$(CURDIR)/(src|process|tools|examples|tests(?!/layering/)|fuzz)/" >&2

bench bench-plot: PACKAGES += $(BENCH_PACKAGES)
bench: deps
	@cmake --preset bench >&2
	@cmake --build --preset bench >&2
	@bench/run.sh build/bench

bench-plot: deps
	@bench/plot_cost_by_count.sh build/bench/results/planner.json docs/plan-cost-by-count.svg

# The release tree with the tests and the Python package. Configure output
# goes to a log, shown only when it fails.
configure: deps
	@mkdir -p $(BUILD)
	@cmake --preset $(PRESET) -DZARN_EXCHANGE_BUILD_TESTS=ON >$(BUILD)/configure.log 2>&1 \
	  || { cat $(BUILD)/configure.log >&2; exit 1; }

# The same tree for the report and the tool alone: a tree configured already
# (by make test, with the tests) is kept as it is; a new one leaves out the
# tests and the Python package, so that it needs only TOOL_PACKAGES.
tool-configure: tool-deps
	@mkdir -p $(BUILD)
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET) -DZARN_EXCHANGE_BUILD_TESTS=OFF \
	  -DZARN_EXCHANGE_BUILD_PYTHON=OFF >$(BUILD)/configure.log 2>&1 \
	  || { cat $(BUILD)/configure.log >&2; exit 1; }

fuzz: fuzz-configure
	@cmake --build --preset fuzz >&2
	@fuzz/run.sh $(FUZZ_SECONDS) build/fuzz $(FUZZ_TARGETS)

fuzz-smoke: fuzz-configure
	@cmake --build --preset fuzz >&2
	@fuzz/run.sh $(FUZZ_SMOKE_SECONDS) build/fuzz $(FUZZ_TARGETS)

fuzz-merge: fuzz-configure
	@cmake --build --preset fuzz >&2
	@fuzz/run.sh --merge build/fuzz $(FUZZ_TARGETS)

fuzz-configure: fuzz-deps
	@cmake --preset fuzz >&2

deps: INSTALL_PACKAGES = $(PACKAGES)
package-deps: INSTALL_PACKAGES = $(PACKAGE_PACKAGES)
abi-deps: INSTALL_PACKAGES = $(TOOL_PACKAGES) $(ABI_PACKAGES) python3 $(CLANG_PACKAGES)
tool-deps: INSTALL_PACKAGES = $(TOOL_PACKAGES)
explorer-deps: INSTALL_PACKAGES = $(EXPLORER_PACKAGES)
explorer-deps-of-install: INSTALL_PACKAGES = $(INSTALL_PACKAGES_OF_EXPLORER)
explorer-test-deps: INSTALL_PACKAGES = $(EXPLORER_TEST_PACKAGES)
clang-deps: INSTALL_PACKAGES = $(PACKAGES) $(CLANG_PACKAGES)
fuzz-deps: INSTALL_PACKAGES = $(PACKAGES) $(FUZZ_PACKAGES)
lint-deps: INSTALL_PACKAGES = $(PACKAGES) $(LINT_PACKAGES)
fresh-deps: INSTALL_PACKAGES = mmdebstrap jq
deps tool-deps clang-deps fuzz-deps lint-deps explorer-deps explorer-deps-of-install explorer-test-deps fresh-deps package-deps abi-deps:
	@deps/install_packages.sh $(INSTALL_PACKAGES)

# The page: configured and built in build/wasm, then copied out.
EXPLORER_BUILD = mkdir -p build/wasm build/explorer && \
  $(call logged,building the explorer page: configuring,build/wasm/configure.log,cmake --preset wasm) && \
  $(call logged,building the explorer page,build/wasm/build.log,cmake --build --preset wasm) && \
  cp build/wasm/explorer/zarn-exchange-explorer.html $(EXPLORER_PAGE)

explorer: explorer-deps
	@$(EXPLORER_BUILD)
	@echo "built $(EXPLORER_PAGE): open it in a browser" >&2

# The module against the tool's batch over every ordered pair of tiles, then
# the page in Chromium; node's test runner reports both.
test-explorer: explorer explorer-test-deps tool-configure
	@cmake --build --preset $(PRESET) --target zarn-exchange mixed_timing >$(BUILD)/explorer-tool.log 2>&1 \
	  || { cat $(BUILD)/explorer-tool.log >&2; exit 1; }
	@cd tests/explorer && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2
	@ZARN_EXCHANGE_TOOL=$(CURDIR)/$(BUILD)/tools/zarn-exchange \
	  ZARN_EXCHANGE_REPORT=$(CURDIR)/$(BUILD)/examples/mixed_timing \
	  ZARN_EXCHANGE_EXPLORER_MODULE=$(CURDIR)/build/wasm/explorer/zarn-exchange-explorer.wasm \
	  ZARN_EXCHANGE_EXPLORER_PAGE=$(CURDIR)/$(EXPLORER_PAGE) \
	  node --test --test-concurrency=1 tests/explorer/

# The two trees are configured afresh with Debian's build flags (hardening
# included), which CMake takes from the environment on the first configure
# only; the page is built as make explorer builds it. Old packages go first,
# so that what is left in $(PACKAGE_DIR)/debs is what lintian passed.
PACKAGE_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
PACKAGE_FLAGS = CXXFLAGS="$$($(PACKAGE_BUILDFLAGS) CPPFLAGS) $$($(PACKAGE_BUILDFLAGS) CXXFLAGS)" \
  LDFLAGS="$$($(PACKAGE_BUILDFLAGS) LDFLAGS)"
package: LOGGED_CONSEQUENCE = ; no packages were made
package: package-deps
	@rm -rf $(PACKAGE_DIR)/tool/CMakeCache.txt $(PACKAGE_DIR)/library/CMakeCache.txt $(PACKAGE_DIR)/debs
	@mkdir -p $(PACKAGE_DIR)/debs
	@$(call logged,configuring the tool's tree,$(PACKAGE_DIR)/tool-configure.log,\
	  $(PACKAGE_FLAGS) cmake --preset package-tool)
	@$(call logged,building the tool,$(PACKAGE_DIR)/tool-build.log,cmake --build --preset package-tool)
	@$(EXPLORER_BUILD)
	@$(call logged,configuring the library's tree,$(PACKAGE_DIR)/library-configure.log,\
	  $(PACKAGE_FLAGS) cmake --preset package-library)
	@$(call logged,building the library and the Python module,$(PACKAGE_DIR)/library-build.log,\
	  cmake --build --preset package-library)
	@$(call logged,making the packages,$(PACKAGE_DIR)/cpack.log,\
	  cpack --config $(PACKAGE_DIR)/library/CPackConfig.cmake -B $(CURDIR)/$(PACKAGE_DIR)/debs)
	@rm -rf $(PACKAGE_DIR)/debs/_CPack_Packages
	@lintian --fail-on error,warning $(PACKAGE_DIR)/debs/*.deb >$(PACKAGE_DIR)/lintian.log 2>&1 \
	  || { cat $(PACKAGE_DIR)/lintian.log >&2; echo "lintian failed: the packages are in $(PACKAGE_DIR)/debs" >&2; exit 1; }
	@for deb in $(PACKAGE_DIR)/debs/*.deb; do \
	  echo "$$deb $$(du -k "$$deb" | cut -f1) KiB" >&2; done
	@echo "lintian: no errors or warnings; install with apt-get install ./$(PACKAGE_DIR)/debs/*.deb" >&2

# The baseline of the shared library's ABI, written from a build of the
# library alone as make test's check builds it: additions, or anything once
# the version has a new soname; never a break under the same soname. And the
# listing of the public declarations, read with Clang and libc++.
abi-baseline: abi-deps
	@mkdir -p build
	@$(call logged,building the shared library,build/abi-baseline.log,\
	  cmake -DSOURCE_DIR=$(CURDIR) -DWORK_DIR=$(CURDIR)/$(ABI_BUILD) -DCXX=g++ -P tests/abi/build.cmake)
	@tests/abi/abi.sh update $(ABI_BUILD)/libzarn_exchange.so tests/abi/libzarn_exchange.abi include
	@/usr/bin/python3 tests/abi/declarations.py update $(CLANG) include tests/abi/public_declarations.txt

# The documented commands, each on a bare Debian 12 root of its own, made with
# mmdebstrap (kept in build/fresh as a pristine tarball) and unpacked afresh
# for each: a package missing from a command's list fails it.
test-fresh: fresh-deps
	@tests/fresh_machine.sh build/fresh $(FRESH_STEPS)

clean:
	rm -rf build
