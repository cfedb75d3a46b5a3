# The front door: `make run` prints the mixed-timing report, `make test` builds
# everything with warnings as errors and runs the whole suite, `make
# test-sanitize` runs it again under the sanitizers. All install any missing
# Debian packages first when run as root.

PRESET   := release
BUILD    := build/$(PRESET)
PACKAGES := cmake ninja-build g++ libgtest-dev pkg-config libcli11-dev \
            nlohmann-json3-dev libpugixml-dev librapidcheck-dev

# Set-up output goes to stderr, so that `make run` prints only the report.
.PHONY: help run test test-slow test-sanitize test-asan test-tsan deps configure clean
help:
	@echo "make run    build in Release and run the mixed_timing report"
	@echo "make test   build everything (warnings as errors) and run the test suite"
	@echo "make test-slow  run the slow tests too (every 32-bit word decoded and encoded back)"
	@echo "make test-sanitize  run the suite under AddressSanitizer+UBSan (build/asan) and"
	@echo "            ThreadSanitizer (build/tsan); any sanitizer report fails it"
	@echo "make clean  remove the build tree"

run: configure
	@cmake --build --preset $(PRESET) --target mixed_timing >&2
	@./$(BUILD)/examples/mixed_timing

test: configure
	@cmake --build --preset $(PRESET) >&2
	@ctest --preset $(PRESET)

test-slow: configure
	@cmake --build --preset $(PRESET) >&2
	@ctest --preset slow

# Each sanitizer has its own build tree; test-asan and test-tsan run one.
test-sanitize: test-asan test-tsan

test-asan test-tsan: test-%: deps
	@cmake --preset $* >&2
	@cmake --build --preset $* >&2
	@ctest --preset $*

configure: deps
	@cmake --preset $(PRESET) >&2

deps:
	@missing=""; \
	if command -v dpkg-query >/dev/null 2>&1; then \
	  for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	  done; \
	fi; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "missing Debian packages:$$missing (run as root, or install them)" >&2; exit 1; \
	  fi; \
	  echo "installing:$$missing" >&2; \
	  apt-get update >&2 && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing >&2; \
	fi

clean:
	rm -rf build
