# The two commands a newcomer needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
# CI builds with WERROR=ON, so that a new compiler warning fails the run.
WERROR ?= OFF

# `make install` puts the Release build under ~/.local, or under PREFIX (`sudo make install`
# installs under /usr/local); `make uninstall` removes what it installed.
PREFIX ?= $(if $(SUDO_USER),/usr/local,$(HOME)/.local)
# Under sudo the build stays the user's: root-owned files in build/ would stop `make run`.
AS_USER := $(if $(SUDO_USER),sudo -u $(SUDO_USER),)

.PHONY: run test deps build build-test bench clean install uninstall

deps:
	@scripts/install-deps.sh

build: deps
	$(AS_USER) cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLYN_TESTS=OFF \
	  -DTAMBERLYN_WERROR=$(WERROR)
	$(AS_USER) cmake --build build -j $(JOBS) --target tamberlyn tamberlyn-zizodu

run: build
	scripts/run.sh build/bin/tamberlyn

install: build
	cmake --install build --prefix "$(PREFIX)"

uninstall:
	cmake -DMANIFEST=build/install_manifest.txt -DPREFIX="$(PREFIX)" -P Packaging/Uninstall.cmake

# The application and bridge under test are built with the sanitizers at Release's
# optimisation (-O2, line tables only for the reports), so that faults only optimised code
# shows are caught; the test cases themselves at -O0 (tests/CMakeLists.txt).
# No test runs the benchmarks: they are built by `make bench` (Release), not here.
build-test: deps
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	  -DTAMBERLYN_SANITIZE=ON -DTAMBERLYN_BENCH=OFF -DTAMBERLYN_WERROR=$(WERROR)
	cmake --build build-test -j $(JOBS)

test: build-test
	cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# `make bench` measures the Release application from outside on a private X server (the
# table the README shows), then runs the in-process benchmarks. `make bench SCENARIO=idle`
# runs one scenario of the first part only; RENDERER=opengl or software picks one renderer.
bench: build
	cmake --build build -j $(JOBS) --target tamberlyn-outside-bench tamberlyn-bench-baseline tamberlyn-benchmarks
	build/bin/tamberlyn-outside-bench --app build/bin/tamberlyn --bridge build/bin/tamberlyn-zizodu \
	  --baseline build/bin/tamberlyn-bench-baseline $(if $(SCENARIO),--scenario $(SCENARIO)) \
	  $(if $(RENDERER),--renderer $(RENDERER))
	$(if $(SCENARIO)$(RENDERER),,build/bin/tamberlyn-benchmarks)

clean:
	rm -rf build build-test
