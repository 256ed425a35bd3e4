# Everything a fresh machine needs: `make demo`, `make test`.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
BOARDCORE  := $(BUILD)/src/boardcore

PACKAGES := build-essential cmake ninja-build pkg-config git \
  liblua5.4-dev lua5.4 lua-cjson \
  libprotobuf-dev protobuf-compiler \
  libasio-dev libcurl4-openssl-dev libssl-dev openssl \
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev libglm-dev \
  libzip-dev zlib1g-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libboost-graph-dev \
  clang libclang-rt-14-dev

.PHONY: setup build test demo bench fuzz clean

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

build: setup
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	$(BOARDCORE) run examples/hello

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

fuzz: setup
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBOARDCORE_FUZZ=ON -DBOARDCORE_TESTS=OFF -DBOARDCORE_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@for f in $(BUILD)-fuzz/fuzz/fuzz_*; do echo "== $$f"; $$f -max_total_time=30 || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
