#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
# QUORVANE_SANITIZE=1 builds and tests with AddressSanitizer and UBSan instead.
# QUORVANE_ONE_PROCESS=1 runs each test binary whole instead of one test per process.
# With no arguments the fuzz targets run last (tools/run-fuzz.sh, a minute each;
# QUORVANE_FUZZ_SECONDS sets the time, 0 leaves them out); arguments such as
# "-L unit" run only those tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh

build_dir=build
sanitize=OFF
if [ "${QUORVANE_SANITIZE:-0}" = "1" ]; then
  build_dir=build-sanitize
  sanitize=ON
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:fast_unwind_on_malloc=0"
  # Undefined behaviour ends the test (-fno-sanitize-recover); its stack says where.
  export UBSAN_OPTIONS="print_stacktrace=1"
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
# QUORVANE_ONE_PROCESS=1 runs each test binary once with all its tests in one
# process, to show that no test relies on a fresh process of its own.
if [ "${QUORVANE_ONE_PROCESS:-0}" = "1" ]; then
  failed=()
  for binary in ./*_test; do
    echo "== $binary"
    QT_QPA_PLATFORM=offscreen "$binary" --gtest_brief=1 "$@" || failed+=("$binary")
  done
  [ "${#failed[@]}" -eq 0 ] || { echo "failed: ${failed[*]}"; exit 1; }
  exit 0
fi
ctest --output-on-failure -j"$(nproc)" "$@"

fuzz_seconds=${QUORVANE_FUZZ_SECONDS:-60}
if [ $# -eq 0 ] && [ "$fuzz_seconds" != "0" ]; then
  QUORVANE_FUZZ_SECONDS=$fuzz_seconds "$root/tools/run-fuzz.sh"
fi
