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

# Where each tree is: CMakePresets.json's base preset puts a preset's tree in
# build/ under its name.
tree = build/$(1)
PRESET   := release
BUILD    := $(call tree,$(PRESET))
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
ABI_BUILD := $(call tree,abi)
# The JSON Schemas of the tool's output, checked against it with Debian's
# python3 (tests/schemas/check_schemas.py).
SCHEMA_PACKAGES := python3-jsonschema
# The whole suite (make test), and the builds that build it again.
PACKAGES := $(TOOL_PACKAGES) libgtest-dev pkg-config \
            nlohmann-json3-dev libpugixml-dev librapidcheck-dev \
            mandoc shellcheck $(ABI_PACKAGES) $(SCHEMA_PACKAGES) $(PYTHON_PACKAGES)
# Only `make bench` and `make bench-plot` need these (procps for free(1),
# binutils for readelf).
# The explorer's figure also needs Node.js, Chromium and playwright-core
# (make test-explorer installs them); make bench runs it only when they and the
# page are there, so they stay out of this list.
BENCH_PACKAGES := libbenchmark-dev hyperfine jq time procps binutils gnuplot-nox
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
EXPLORER_PAGE := $(call tree,explorer)/zarn-exchange-explorer.html
# `make install INSTALL_EXPLORER=no` leaves the page (and its WebAssembly
# toolchain) out, as the suite's install test does.
INSTALL_EXPLORER := yes
INSTALL_PACKAGES_OF_EXPLORER = $(if $(filter yes,$(INSTALL_EXPLORER)),$(EXPLORER_PACKAGES))

# The documentation site (make docs): Doxygen for the C++ reference, Sphinx
# with MyST for the guides and autodoc for the Python module, mandoc for the
# manual as HTML, linkchecker over the result; the tool and the module it
# documents are built in its own tree, build/docs.
DOCS_PACKAGES := $(TOOL_PACKAGES) $(PYTHON_BUILD_PACKAGES) python3-numpy doxygen python3-sphinx \
                 python3-myst-parser mandoc linkchecker
DOCS_SITE := $(call tree,docs)/site

# The Debian packages (make package): CPack's DEB generator packs what the
# trees build/package/library, build/package/tool, build/wasm and build/docs install,
# telling programs by file(1); dpkg-shlibdeps (dpkg-dev) finds their
# dependencies, lintian checks them.
PACKAGE_DIR := $(call tree,package)
PACKAGE_PACKAGES := $(TOOL_PACKAGES) $(PYTHON_BUILD_PACKAGES) $(EXPLORER_PACKAGES) $(DOCS_PACKAGES) \
                    file dpkg-dev lintian

# make test-fresh: the commands it proves, each on a bare Debian 12 of its own
# (tests/fresh_machine.sh); empty: the script's default list of them.
# FRESH_STEPS="test-sanitize lint" proves others.
FRESH_STEPS :=
FRESH_STEPS_SHOWN = $(or $(FRESH_STEPS),$$(tests/fresh_machine.sh --default-steps))

# Empty: every fuzz target, as fuzz/CMakeLists.txt lists them.
FUZZ_TARGETS :=
FUZZ_SECONDS := 600
FUZZ_SMOKE_SECONDS := 20

# The sources `make format` and `make lint` cover: every C++ file in git.
SOURCES = $(shell git ls-files '*.cpp' '*.hpp')

# Set-up output goes to stderr, so that `make run` prints only the report.
.PHONY: explorer test-explorer explorer-deps explorer-test-deps
.PHONY: package package-deps abi-baseline abi-deps docs docs-deps
.PHONY: test-fresh fresh-deps tool-deps tool-configure tool explorer-deps-of-install
.PHONY: help run install test test-slow test-sanitize test-asan test-tsan test-clang format lint lint-format lint-tidy lint-documents bench bench-compare bench-plot fuzz fuzz-smoke fuzz-merge deps clang-deps fuzz-deps lint-deps clean
help:
	@echo "make run    build in Release (the report and the tool) and run the mixed_timing report"
	@echo "make test   build everything (warnings as errors) and run the test suite, the Python"
	@echo "            package's pytest suite included; prints a summary, and the output of"
	@echo "            failing tests only"
	@echo "make install PREFIX=DIR  build (Release, not the tests) and install the library, its headers,"
	@echo "            the zarn-exchange tool, its man page and bash completion, and the explorer page"
	@echo "            (default /usr/local; INSTALL_EXPLORER=no leaves the page out), and the site of"
	@echo "            make docs when it was built"
	@echo "make docs  build the documentation site in $(DOCS_SITE) (the C++ and Python references,"
	@echo "            the guides, the command line); any warning or broken link fails it"
	@echo "make package  build the Debian packages in $(PACKAGE_DIR)/debs (the library, -dev, the tool,"
	@echo "            the explorer page, the Python module, the documentation site) and check them with lintian"
	@echo "make abi-baseline  write the shared library's ABI to tests/abi/libzarn_exchange.abi, which"
	@echo "            make test holds it to: additions, or all of it once the version has a new soname;"
	@echo "            and the listing of the public declarations, tests/abi/public_declarations.txt"
	@echo "make test-slow  run the slow tests too (every 32-bit word decoded and encoded back; every"
	@echo "            bulk kernel over every pair of K410 tiles at every count)"
	@echo "make test-sanitize  run the suite under AddressSanitizer+UBSan ($(call tree,asan)), and the tests"
	@echo "            that start threads under ThreadSanitizer ($(call tree,tsan)); any sanitizer report fails it"
	@echo "make bench  build in Release and run the benchmarks (planner, tool, memory, start-up, Python,"
	@echo "            and the explorer page where make test-explorer has run) and print each figure"
	@echo "            that has a goal beside its reference in the same run"
	@echo "make bench-compare BEFORE=REV  build the benchmarks of REV (in $(BEFORE_TREE)) and of this"
	@echo "            tree, run both side by side and print each one's ratio, this tree's over REV's"
	@echo "make bench-plot  draw docs/plan-cost-by-count.svg from the last benchmark results"
	@echo "make test-clang  build with Clang 16 and libc++ ($(call tree,clang)) and run its suite, which"
	@echo "            checks that the report and batch print what the GCC build prints"
	@echo "make format  lay out every C++ file with $(CLANG_FORMAT) (.clang-format)"
	@echo "make lint   fail on any file that make format would change (make lint-format), or any"
	@echo "            finding of $(CLANG_TIDY) (.clang-tidy) over the Clang build's sources (make lint-tidy),"
	@echo "            or of mandoc -T lint and shellcheck over the man page and the bash completion"
	@echo "            (make lint-documents)"
	@echo "make fuzz   run each fuzz target under libFuzzer for FUZZ_SECONDS (default $(FUZZ_SECONDS)) s,"
	@echo "            findings in $(call tree,fuzz)/findings; fails when any crash, leak, timeout or"
	@echo "            out-of-memory was found; FUZZ_TARGETS=\"NAME...\" runs only those"
	@echo "make fuzz-smoke  the same for $(FUZZ_SMOKE_SECONDS) s per target, as CI runs it"
	@echo "make fuzz-merge  add what the last make fuzz found that adds coverage to fuzz/corpus"
	@echo "make explorer  build the explorer page, $(EXPLORER_PAGE): one file that opens"
	@echo "            in a browser from disk, the planner in WebAssembly ($(call tree,wasm))"
	@echo "make test-explorer  build the page and the tool, and test the page's module against the"
	@echo "            tool in Node and the page in Chromium (tests/explorer)"
	@echo "make test-fresh  run make $(FRESH_STEPS_SHOWN) each on a bare Debian 12 root of its"
	@echo "            own (mmdebstrap, $(call tree,fresh)): proves that each installs what it needs;"
	@echo "            FRESH_STEPS=\"NAME...\" proves other commands"
	@echo "make clean  remove the build tree"

# $(call logged,WHAT,LOG,COMMAND[,NOTE]): COMMAND with its output in LOG,
# shown only when it fails, with a line that says WHAT failed and NOTE, what
# that leaves (tests/run.sh, this tree's, from any folder); when tests ran,
# their count.
logged = $(CURDIR)/tests/run.sh $(if $(4),--note "$(strip $(4))" )"$(1)" $(2) $(3)
# $(call workflow,NAME[,TREE[,WHAT[,NOTE]]]): CMakePresets.json's workflow
# NAME, which configures and builds TREE (NAME's own by default) and runs its
# tests, if it has any, logged in TREE/NAME.log.
workflow_tree = $(call tree,$(or $(2),$(1)))
workflow = $(call logged,$(or $(3),building $(workflow_tree)),$(workflow_tree)/$(1).log,\
  cmake --workflow --preset $(1),$(4))

run: tool
	@./$(BUILD)/examples/mixed_timing

# The suites: each is its packages and one workflow. The Clang build's suite
# compares the report's and the tool's output with the GCC build's, so it
# builds those two programs first.
test: SUITE = $(PRESET)
test-asan test-tsan test-clang: SUITE = $(@:test-%=%)
# The slow tests are the release tree's.
test-slow: SUITE = slow
test-slow: SUITE_TREE = release
test test-slow test-asan test-tsan: deps
test-clang: clang-deps tool
test test-slow test-asan test-tsan test-clang:
	@echo "building $(call workflow_tree,$(SUITE),$(SUITE_TREE)) ..." >&2
	@$(call workflow,$(SUITE),$(SUITE_TREE))

# Each sanitizer has its own build tree; test-asan and test-tsan run one.
test-sanitize: test-asan test-tsan

# The release tree for the report and the tool: a tree configured already (by
# make test, with the tests) is kept as it is; a new one leaves out the tests
# and the Python package, so that it needs only TOOL_PACKAGES.
tool-configure: tool-deps
	@[ -f $(BUILD)/build.ninja ] || $(call logged,configuring $(BUILD),$(BUILD)/configure.log,\
	  cmake --preset $(PRESET) -DZARN_EXCHANGE_BUILD_TESTS=OFF -DZARN_EXCHANGE_BUILD_PYTHON=OFF)

# The report, the tool and its man page, as run, lint-documents, test-clang
# and test-explorer use them.
tool: tool-configure
	@$(call logged,building the report and the tool,$(BUILD)/tool.log,\
	  cmake --build --preset $(PRESET) --target mixed_timing zarn-exchange zarn_exchange_manual)

# From the release build that `make test` and `make run` use, and only what
# is installed (not the tests), and the documentation site when make docs
# built it (so that make install needs no documentation tools). Everything is
# built before anything is installed, so that a failed build leaves the prefix
# as it was.
install: BUILD_NOTE = nothing was installed under $(PREFIX)
install: tool-configure explorer-deps-of-install
	@$(call logged,building the library and the tool,$(BUILD)/make-install.log,\
	  cmake --build $(BUILD) --target $(INSTALL_TARGETS),$(BUILD_NOTE))
	@if [ "$(INSTALL_EXPLORER)" = yes ]; then $(EXPLORER_BUILD); fi
	@$(call logged,installing under $(PREFIX),$(BUILD)/install.log,cmake --install $(BUILD) --prefix "$(PREFIX)")
	@sed 's/^-- //' $(BUILD)/install.log >&2
	@if [ "$(INSTALL_EXPLORER)" = yes ]; then \
	  $(call logged,installing the explorer page under $(PREFIX),$(call tree,wasm)/install.log,\
	    cmake --install $(call tree,wasm) --component explorer --prefix "$(PREFIX)") \
	  && sed -n 's/^-- [A-Za-z-]*: /explorer page: /p' $(call tree,wasm)/install.log >&2; fi
	@if [ -f $(DOCS_SITE)/index.html ]; then \
	  $(call logged,installing the documentation site under $(PREFIX),$(call tree,docs)/install.log,\
	    cmake --install $(call tree,docs) --component doc --prefix "$(PREFIX)") \
	  && echo "documentation site: $(PREFIX)/$$(sed -n 's/^ZARN_EXCHANGE_DOC_DIR:STRING=//p' $(call tree,docs)/CMakeCache.txt)/index.html" >&2; fi
	@echo "installed under $(PREFIX): put $(PREFIX)/bin on PATH; man zarn-exchange" >&2

docs: docs-deps
	@$(call workflow,docs)
	@echo "the documentation site: $(DOCS_SITE)/index.html" >&2

format: lint-deps
	@$(CLANG_FORMAT) -i $(SOURCES)

lint: lint-format lint-tidy lint-documents

lint-format: lint-deps
	@$(CLANG_FORMAT) --dry-run --Werror $(SOURCES)

# The man page (mandoc -T lint) and the bash completion (shellcheck) as the
# release build makes them, and the Debian packages' maintainer scripts.
lint-documents: tool lint-deps
	@tests/lint_documents.sh $(BUILD)/tools/zarn-exchange.1 $(BUILD)/tools/zarn-exchange.bash \
	  $(wildcard packaging/*/*inst.in packaging/*/*rm.in)

# Over every source of the project the Clang build compiles (its compile
# database), and the project's headers through the sources that include them;
# as many at once as CMAKE_BUILD_PARALLEL_LEVEL lets a build run, where set.
lint-tidy: clang-deps lint-deps
	@$(call logged,configuring $(call tree,clang),$(call tree,clang)/configure.log,cmake --preset clang)
	@$(RUN_CLANG_TIDY) -quiet $(if $(CMAKE_BUILD_PARALLEL_LEVEL),-j $(CMAKE_BUILD_PARALLEL_LEVEL)) \
	  -clang-tidy-binary $(CLANG_TIDY) -p $(call tree,clang) \
	  "^$(CURDIR)/(src|process|tools|examples|tests(?!/layering/)|fuzz)/" >&2

bench bench-plot bench-compare: PACKAGES += $(BENCH_PACKAGES)
bench: deps
	@$(call workflow,bench)
	@EXPLORER_PAGE=$(EXPLORER_PAGE) bench/run.sh $(call tree,bench)

# BEFORE's benchmarks are built by its own presets in a worktree of it, kept
# between runs so that the next comparison rebuilds only what changed; by
# its configure and build presets, which commits older than its workflow
# presets have too.
BEFORE_TREE := $(call tree,before)
bench-compare: deps
	@[ -n "$(BEFORE)" ] && rev=$$(git rev-parse --verify --quiet "$(BEFORE)^{commit}") \
	  || { echo "make bench-compare needs BEFORE=REV, a commit of this repository" >&2; exit 2; }; \
	  git worktree prune; \
	  if [ -d $(BEFORE_TREE) ]; then git -C $(BEFORE_TREE) checkout --quiet --detach "$$rev"; \
	  else git worktree add --quiet --detach $(BEFORE_TREE) "$$rev"; fi
	@$(call workflow,bench)
	@cd $(BEFORE_TREE) && $(call logged,building the benchmarks of $(BEFORE) in $(BEFORE_TREE),\
	  $(call tree,bench)/bench.log,sh -c 'cmake --preset bench && cmake --build --preset bench')
	@bench/compare.sh $(BEFORE_TREE)/$(call tree,bench) $(call tree,bench)

bench-plot: deps
	@bench/plot_cost_by_count.sh $(call tree,bench)/results/planner.json docs/plan-cost-by-count.svg

# One rule, three runs of fuzz/run.sh: for FUZZ_SECONDS, for
# FUZZ_SMOKE_SECONDS, or merging what the last run found.
FUZZ_RUN_fuzz = $(FUZZ_SECONDS)
FUZZ_RUN_fuzz-smoke = $(FUZZ_SMOKE_SECONDS)
FUZZ_RUN_fuzz-merge = --merge
fuzz fuzz-smoke fuzz-merge: fuzz-deps
	@$(call workflow,fuzz)
	@fuzz/run.sh $(FUZZ_RUN_$@) $(call tree,fuzz) $(FUZZ_TARGETS)

deps: INSTALL_PACKAGES = $(PACKAGES)
package-deps: INSTALL_PACKAGES = $(PACKAGE_PACKAGES)
docs-deps: INSTALL_PACKAGES = $(DOCS_PACKAGES)
abi-deps: INSTALL_PACKAGES = $(TOOL_PACKAGES) $(ABI_PACKAGES) python3 $(CLANG_PACKAGES)
tool-deps: INSTALL_PACKAGES = $(TOOL_PACKAGES)
explorer-deps: INSTALL_PACKAGES = $(EXPLORER_PACKAGES)
explorer-deps-of-install: INSTALL_PACKAGES = $(INSTALL_PACKAGES_OF_EXPLORER)
explorer-test-deps: INSTALL_PACKAGES = $(EXPLORER_TEST_PACKAGES)
clang-deps: INSTALL_PACKAGES = $(PACKAGES) $(CLANG_PACKAGES)
fuzz-deps: INSTALL_PACKAGES = $(PACKAGES) $(FUZZ_PACKAGES)
lint-deps: INSTALL_PACKAGES = $(PACKAGES) $(LINT_PACKAGES)
fresh-deps: INSTALL_PACKAGES = mmdebstrap jq
deps tool-deps clang-deps fuzz-deps lint-deps explorer-deps explorer-deps-of-install explorer-test-deps fresh-deps package-deps abi-deps docs-deps:
	@deps/install_packages.sh $(INSTALL_PACKAGES)

# The page: built in its tree, then copied out.
EXPLORER_BUILD = $(call workflow,wasm,,building the explorer page,$(BUILD_NOTE)) && \
  mkdir -p $(dir $(EXPLORER_PAGE)) && cp $(call tree,wasm)/explorer/$(notdir $(EXPLORER_PAGE)) $(EXPLORER_PAGE)

explorer: explorer-deps
	@$(EXPLORER_BUILD)
	@echo "built $(EXPLORER_PAGE): open it in a browser" >&2

# The module against the tool's batch over every ordered pair of tiles, then
# the page in Chromium; node's test runner reports both.
test-explorer: explorer explorer-test-deps tool
	@cd tests/explorer && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2
	@ZARN_EXCHANGE_TOOL=$(CURDIR)/$(BUILD)/tools/zarn-exchange \
	  ZARN_EXCHANGE_REPORT=$(CURDIR)/$(BUILD)/examples/mixed_timing \
	  ZARN_EXCHANGE_EXPLORER_MODULE=$(CURDIR)/$(call tree,wasm)/explorer/zarn-exchange-explorer.wasm \
	  ZARN_EXCHANGE_EXPLORER_PAGE=$(CURDIR)/$(EXPLORER_PAGE) \
	  node --test --test-concurrency=1 tests/explorer/

# The two trees are configured afresh with Debian's build flags (hardening
# included), which CMake takes from the environment on the first configure
# only; the page is built as make explorer builds it. Old packages go first,
# so that what is left in $(PACKAGE_DIR)/debs is what lintian passed.
PACKAGE_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
PACKAGE_FLAGS = CXXFLAGS="$$($(PACKAGE_BUILDFLAGS) CPPFLAGS) $$($(PACKAGE_BUILDFLAGS) CXXFLAGS)" \
  LDFLAGS="$$($(PACKAGE_BUILDFLAGS) LDFLAGS)"
LINTIAN := lintian --fail-on error,warning
package: BUILD_NOTE = no packages were made
package: package-deps
	@rm -rf $(PACKAGE_DIR)/debs
	@$(call logged,building the tool's tree,$(PACKAGE_DIR)/tool.log,\
	  env $(PACKAGE_FLAGS) cmake --workflow --fresh --preset package-tool,$(BUILD_NOTE))
	@$(EXPLORER_BUILD)
	@$(call workflow,docs,,building the documentation site,$(BUILD_NOTE))
	@$(call logged,building the library and the Python module,$(PACKAGE_DIR)/library.log,\
	  env $(PACKAGE_FLAGS) cmake --workflow --fresh --preset package-library,$(BUILD_NOTE))
	@$(call logged,making the packages,$(PACKAGE_DIR)/cpack.log,\
	  cpack --config $(PACKAGE_DIR)/library/CPackConfig.cmake -B $(CURDIR)/$(PACKAGE_DIR)/debs,$(BUILD_NOTE))
	@rm -rf $(PACKAGE_DIR)/debs/_CPack_Packages
	@$(call logged,lintian,$(PACKAGE_DIR)/lintian.log,$(LINTIAN) $(PACKAGE_DIR)/debs/*.deb,\
	  the packages are in $(PACKAGE_DIR)/debs)
	@for deb in $(PACKAGE_DIR)/debs/*.deb; do \
	  echo "$$deb $$(du -k "$$deb" | cut -f1) KiB" >&2; done
	@echo "lintian: no errors or warnings; install with apt-get install ./$(PACKAGE_DIR)/debs/*.deb" >&2

# The baseline of the shared library's ABI, written from a build of the
# library alone as make test's check builds it: additions, or anything once
# the version has a new soname; never a break under the same soname. And the
# listing of the public declarations, read with Clang and libc++.
abi-baseline: abi-deps
	@$(call logged,building the shared library,$(call tree,abi-baseline.log),\
	  cmake -DSOURCE_DIR=$(CURDIR) -DWORK_DIR=$(CURDIR)/$(ABI_BUILD) -DCXX=g++ -P tests/abi/build.cmake)
	@tests/abi/abi.sh update $(ABI_BUILD)/libzarn_exchange.so tests/abi/libzarn_exchange.abi include
	@/usr/bin/python3 tests/abi/declarations.py update $(CLANG) include tests/abi/public_declarations.txt

# The documented commands, each on a bare Debian 12 root of its own, made with
# mmdebstrap (kept in build/fresh as a pristine tarball) and unpacked afresh
# for each: a package missing from a command's list fails it.
test-fresh: fresh-deps
	@tests/fresh_machine.sh $(call tree,fresh) $(FRESH_STEPS)

clean:
	rm -rf $(call tree,)
