# Front door over CMake + Ninja. Every target installs missing system packages first
# (tools/install-deps.sh, quiet when nothing is missing) and configures a build folder only when
# it has none yet: after that, ninja re-runs CMake by itself when the build files change.

BUILD          := build
BUILD_SANITIZE := build-sanitize
BUILD_FUZZ     := build-fuzz
BUILD_TSAN     := build-tsan
FUZZ_SECONDS   ?= 60
# JOBS caps compile and test parallelism (default: every core), for several builds side by side.
JOBS           ?= $(shell nproc)
CTEST          := ctest --output-on-failure -j$(JOBS)

# ccache is set up by CMake (cmake/VexelToolchain.cmake) with the tree as its base folder, so that
# a fresh clone elsewhere hits the same cache.

.PHONY: all deps build demo test bench bench-vxscript-callgrind sanitize tsan fuzz format clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja

$(BUILD_SANITIZE)/build.ninja: | deps
	cmake -S . -B $(BUILD_SANITIZE) -G Ninja -DVEXEL_SANITIZE=ON

$(BUILD_TSAN)/build.ninja: | deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DVEXEL_TSAN=ON

$(BUILD_FUZZ)/build.ninja: | deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DVEXEL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++

build: $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)

# The demo runs headless for DEMO_SECONDS (default 5), then says where its log went.
DEMO_SECONDS ?= 5
demo: build
	@status=0; timeout $(DEMO_SECONDS) $(BUILD)/vexel_server --path examples/demo || status=$$?; \
	if [ $$status -ne 0 ] && [ $$status -ne 124 ]; then exit $$status; fi; \
	data=$${XDG_DATA_HOME:-$$HOME/.local/share}; \
	echo "demo: ran examples/demo headless for $(DEMO_SECONDS) s; its log is $$data/vexel/app_userdata/Vexel Demo/logs/vexel.log"

test: build
	cd $(BUILD) && $(CTEST)

bench: build
	@set -e; for bench in $$(cat $(BUILD)/benchmarks.list); do echo "== $$bench"; "$$bench"; done

# Instructions per side of the script benchmark's programs under callgrind (bench/vxscript_callgrind.sh).
bench-vxscript-callgrind: build
	BUILD=$(BUILD) bench/vxscript_callgrind.sh

# The engine answers a failed allocation with a report and a null pointer; let the sanitizer
# allocator do the same instead of stopping. Instrumented frames are several times larger, so the
# tests that recurse to the script call limit get a larger stack where the host allows it.
sanitize: $(BUILD_SANITIZE)/build.ninja
	ninja -C $(BUILD_SANITIZE) -j$(JOBS)
	cd $(BUILD_SANITIZE) && { ulimit -s 65536 2>/dev/null || true; } && ASAN_OPTIONS=allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

# The whole suite under ThreadSanitizer: races and lock-order inversions fail the run. Slow, and
# not part of CI. Failed allocations answer null here too, as in the sanitizer pass.
tsan: $(BUILD_TSAN)/build.ninja
	ninja -C $(BUILD_TSAN) -j$(JOBS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS="allocator_may_return_null=1 halt_on_error=1 second_deadlock_stack=1" $(CTEST)

# Each fuzzer runs FUZZ_SECONDS on its own corpus folder, seeded from tests/fuzz/corpus/<name>/ when
# that exists; inputs that crash are left in the build folder.
fuzz: $(BUILD_FUZZ)/build.ninja
	ninja -C $(BUILD_FUZZ) vexel_fuzzers
	@set -e; while read -r name fuzzer; do \
		corpus=$(BUILD_FUZZ)/corpus/$$name; mkdir -p $$corpus; \
		seeds=tests/fuzz/corpus/$$name; [ -d $$seeds ] || seeds=; \
		echo "== $$name ($(FUZZ_SECONDS) s)"; \
		(cd $(BUILD_FUZZ) && "$$fuzzer" -max_total_time=$(FUZZ_SECONDS) corpus/$$name $${seeds:+$(CURDIR)/$$seeds}); \
	done < $(BUILD_FUZZ)/fuzzers.list

format:
	git ls-files -z -- '*.h' '*.cpp' | xargs -0 -r clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD_SANITIZE) $(BUILD_TSAN) $(BUILD_FUZZ)
