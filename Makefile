# Everything a fresh machine needs: `make demo`, `make test`.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
BOARDCORE  := $(BUILD)/src/boardcore

PACKAGES := build-essential cmake ninja-build pkg-config git \
  liblua5.4-dev lua5.4 lua-cjson lua-socket \
  libprotobuf-dev protobuf-compiler \
  libasio-dev libcurl4-openssl-dev libssl-dev openssl \
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev libglm-dev \
  libzip-dev zlib1g-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libboost-graph-dev \
  clang libclang-rt-14-dev mold \
  tshark linux-perf \
  lua-check lua-luassert libedit-dev \
  chromium chromium-driver python3-selenium libjs-chart.js \
  python3-locust python3-protobuf prometheus

.PHONY: setup configure build test test-asan test-tsan demo bench fuzz soak clean

setup:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	else \
	  echo "Missing packages. Run:"; \
	  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends $$missing"; \
	  exit 1; \
	fi

configure: setup
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer, less the
# crash-reporter suite: it crashes on purpose (a null write, a stack overflow),
# which the sanitizers report and end before the reporter's handlers run.
# -O1 -g1, as the sanitizers advise: line tables are all their reports need,
# and this second full build is the longest step of CI.
test-asan: setup
	@[ -f $(BUILD)-asan/CMakeCache.txt ] || cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBOARDCORE_SANITIZE=address -DBOARDCORE_BENCH=OFF '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1'
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE '^crash$$'

# The suites whose code runs threads, with ThreadSanitizer.
TSAN_SUITES := net|framework|ads|world|services|devserver|swarm
test-tsan: setup
	@[ -f $(BUILD)-tsan/CMakeCache.txt ] || cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBOARDCORE_SANITIZE=thread -DBOARDCORE_BENCH=OFF
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L '^($(TSAN_SUITES))$$'

# Only the program and the demo's bundle: the suites and benchmarks wait for `make test`.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target boardcore demo_bundle
	$(BOARDCORE) demo

# Each program also appends its ratios to BOARDCORE_BENCH_SUMMARY; the table of them all comes last.
# A program that fails does not stop the others: it gets a FAILED line in the
# table (its ratios may be missing), and the rule fails at the end, naming it.
bench: build
	@summary=$$(mktemp); failed=; \
	for b in $(BUILD)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; BOARDCORE_BENCH_SUMMARY=$$summary $$b; rc=$$?; \
	  if [ $$rc != 0 ]; then \
	    if [ $$rc -gt 128 ]; then why="the program was killed by signal $$((rc - 128))"; \
	    else why="the program exited with status $$rc"; fi; \
	    failed="$$failed $$(basename $$b)"; echo "== $$b: $$why"; \
	    printf '%s\t%s\t-\t-\tFAILED\n' "$$(basename $$b)" "$$why" >> $$summary; \
	  fi; \
	done; \
	echo; echo "== every ratio of every benchmark"; \
	awk -F'\t' 'BEGIN { printf "%-22s %-80s %10s %9s %s\n", "program", "ratio", "measured", "goal", "" } \
	  { printf "%-22s %-80s %10s %9s %s\n", $$1, $$2, $$3, $$4, $$5; n[$$5]++ } \
	  END { printf "\n%d met, %d missed, %d for reference, %d not measured, %d programs failed\n", n["met"], n["MISSED"], n["reference"], n["not measured"], n["FAILED"] }' $$summary; \
	rm -f $$summary; \
	if [ -n "$$failed" ]; then echo "failed:$$failed"; exit 1; fi

# Each target runs FUZZ_SECONDS, starting from its seeds in fuzz/corpus/<target>/
# (new inputs go to the build folder, not into the repository), without leak
# checks, which slow some targets a hundredfold; a second pass replays every
# seed with leak checks on. Crashes are left in fuzz/crashes/. An input that
# takes FUZZ_TIMEOUT seconds is a finding too: the version lists at scale
# parse in well under a second, a parse that grows quadratically does not.
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 10
fuzz: setup
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBOARDCORE_FUZZ=ON -DBOARDCORE_TESTS=OFF -DBOARDCORE_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@mkdir -p fuzz/crashes; status=0; \
	for f in $(BUILD)-fuzz/fuzz/fuzz_*; do \
	  n=$$(basename $$f); echo "== $$n"; mkdir -p fuzz/corpus/$$n $(BUILD)-fuzz/corpus/$$n; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -detect_leaks=0 -artifact_prefix=fuzz/crashes/$$n- \
	    $(BUILD)-fuzz/corpus/$$n fuzz/corpus/$$n || status=1; \
	  $$f -runs=0 -timeout=$(FUZZ_TIMEOUT) -detect_leaks=1 -artifact_prefix=fuzz/crashes/$$n-leak- fuzz/corpus/$$n || status=1; \
	done; \
	if [ $$status != 0 ]; then echo "fuzzing found crashes: see fuzz/crashes/"; fi; exit $$status

# SOAK_CLIENTS demo clients, SOAK_PER_SERVER to a dev server, for SOAK_SECONDS, memory sampled
# from /proc; fails on errors or growth after warm-up. Not run in CI.
SOAK_SECONDS ?= 120
SOAK_CLIENTS ?= 50
SOAK_PER_SERVER ?= 10
soak: build
	tools/soak.sh $(BOARDCORE) $(BUILD)/demo/served $(SOAK_SECONDS) $(SOAK_CLIENTS) $(SOAK_PER_SERVER)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan $(BUILD)-tsan
