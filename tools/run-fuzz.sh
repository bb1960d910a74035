#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and runs
# each for a bounded time on a copy of its seed corpus (tests/fuzz/corpus/<name>).
# Fails when any target finds a crash, leak or undefined behaviour; the input
# that did it is left in build-fuzz/findings/<name>/.
# QUORVANE_FUZZ_SECONDS: seconds per target (60 by default).
# Arguments: the targets to run (e.g. ini_text_fuzz); all when none are given.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QUORVANE_FUZZ_SECONDS:-60}
build_dir=build-fuzz
cc=${QUORVANE_FUZZ_CC:-clang-14}
cxx=${QUORVANE_FUZZ_CXX:-clang++-14}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=$cc CXX=$cxx cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --target fuzz_targets -j"$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in tests/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

work="$build_dir/fuzz-run"
rm -rf "$work"
mkdir -p "$work" "$build_dir/findings"
failed=()
summary=()
started=$SECONDS
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  corpus="$work/corpus/$name"
  findings="$build_dir/findings/$name"
  mkdir -p "$corpus" "$findings" "$work/tmp/$name"
  # A copy: what the run adds stays out of the source tree.
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  fi
  log="$work/$name.log"
  echo "== $target: ${seconds}s"
  status=0
  TMPDIR="$PWD/$work/tmp/$name" "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$target: ${executions:-?} executions")
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    tail -n 60 "$log"
    echo "== $target failed; the input is in $findings/"
  else
    echo "== $target: ${executions:-?} executions"
  fi
done
rm -rf "$work/tmp"

echo "== fuzzing took $((SECONDS - started))s"
printf '  %s\n' "${summary[@]}"
[ "${#failed[@]}" -eq 0 ] || { echo "crashed: ${failed[*]}"; exit 1; }
