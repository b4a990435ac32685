# Set-up, build, run and test in one command each.
BUILD ?= build
JOBS ?= $(shell nproc)
CONFIGURED := $(BUILD)/CMakeCache.txt

.PHONY: deps configure build run test clean

deps:
	@scripts/install-deps.sh

# Configures once: a build folder that has its CMakeCache is only configured again when the
# top CMakeLists changes (the build itself runs CMake again when any other list changes).
$(CONFIGURED): CMakeLists.txt
	@scripts/install-deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@touch $@

# Configures again whatever the state of the build folder.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(CONFIGURED)
	cmake --build $(BUILD) -j $(JOBS)

# Starts the editor with the bundled sample movie. The packages come first, so that on a
# machine without a display the advice it gives (xvfb-run, from the xvfb package) can be taken.
run:
	@scripts/install-deps.sh
	@scripts/run-editor.sh --check-display
	@$(MAKE) --no-print-directory build
	@scripts/run-editor.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
