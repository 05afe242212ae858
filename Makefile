# The two commands a newcomer needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
# CI builds with WERROR=ON, so that a new compiler warning fails the run.
WERROR ?= OFF

# Who runs make is decided by the effective user id, and SUDO_USER only says for whom root
# runs: `sudo make …` (root, SUDO_USER=you) builds and runs as you, so that build/ stays yours,
# and installs under /usr/local; a shell opened with `sudo -u you -i` (SUDO_USER=root) or as
# root itself is just that user.
ROOT := $(filter 0,$(shell id -u))
SUDO_FOR := $(if $(ROOT),$(filter-out root,$(SUDO_USER)))
AS_USER := $(if $(SUDO_FOR),runuser -u $(SUDO_FOR) --)
# `make install` puts the Release build under ~/.local, root's under /usr/local, or under any
# PREFIX; `make uninstall` removes what is installed under the same PREFIX.
PREFIX ?= $(if $(ROOT),/usr/local,$(HOME)/.local)

RUN_PACKAGES := scripts/packages-run.txt
TEST_PACKAGES := $(RUN_PACKAGES) scripts/packages-test.txt
RELEASE := $(AS_USER) cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLYN_TESTS=OFF \
  -DTAMBERLYN_WERROR=$(WERROR)

.PHONY: run test deps deps-test build build-test bench clean install uninstall

# What building and running need; the tests and benchmarks add their own (scripts/packages-*.txt).
deps:
	@scripts/install-deps.sh $(RUN_PACKAGES)

deps-test:
	@scripts/install-deps.sh $(TEST_PACKAGES)

build: deps
	$(RELEASE) -DTAMBERLYN_BENCH=OFF
	$(AS_USER) cmake --build build -j $(JOBS) --target tamberlyn tamberlyn-zizodu

run: build
	$(AS_USER) scripts/run.sh build/bin/tamberlyn

install: build
	scripts/install.sh build "$(PREFIX)" $(SUDO_FOR)

uninstall:
	cmake -DPREFIX="$(PREFIX)" -P Packaging/Uninstall.cmake

# The application and bridge under test are built with the sanitizers at Release's
# optimisation (-O2, line tables only for the reports), so that faults only optimised code
# shows are caught; the test cases themselves at -O0 (tests/CMakeLists.txt).
# No test runs the benchmarks: they are built by `make bench` (Release), not here.
build-test: deps-test
	$(AS_USER) cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	  -DTAMBERLYN_SANITIZE=ON -DTAMBERLYN_BENCH=OFF -DTAMBERLYN_WERROR=$(WERROR)
	$(AS_USER) cmake --build build-test -j $(JOBS)

test: build-test
	cd build-test && $(AS_USER) env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# `make bench` measures the Release application from outside on a private X server (the
# table the README shows), then runs the in-process benchmarks. `make bench SCENARIO=idle`
# runs one scenario of the first part only; RENDERER=opengl or software picks one renderer.
bench: deps-test
	$(RELEASE) -DTAMBERLYN_BENCH=ON
	$(AS_USER) cmake --build build -j $(JOBS) --target tamberlyn tamberlyn-zizodu tamberlyn-outside-bench tamberlyn-bench-baseline tamberlyn-benchmarks
	$(AS_USER) build/bin/tamberlyn-outside-bench --app build/bin/tamberlyn --bridge build/bin/tamberlyn-zizodu \
	  --baseline build/bin/tamberlyn-bench-baseline $(if $(SCENARIO),--scenario $(SCENARIO)) \
	  $(if $(RENDERER),--renderer $(RENDERER))
	$(if $(SCENARIO)$(RENDERER),,$(AS_USER) build/bin/tamberlyn-benchmarks)

clean:
	rm -rf build build-test
