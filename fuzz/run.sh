#!/bin/sh
# Runs every libFuzzer target of a build for a bounded time, starting from
# its seed corpus in fuzz/corpus/NAME.  New inputs go to a scratch
# directory, never into the seeds; an input that breaks an invariant is
# kept as BUILD/fuzz/artifacts/NAME-crash-... and makes the script fail.
#
#   fuzz/run.sh [BUILD_DIR [SECONDS]]     (defaults: build-fuzz, 20)
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build-fuzz}"
seconds="${2:-20}"
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT INT TERM

status=0
for seeds in "$top"/fuzz/corpus/*/; do
  name="$(basename "$seeds")"
  target="$build/fuzz/$name"
  if [ ! -x "$target" ]; then
    echo "fuzz: $name is not built in $build" >&2
    status=1
    continue
  fi
  mkdir -p "$scratch/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$scratch/$name" "$seeds" >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log" >&2
    echo "fuzz: $name FAILED (input kept in $artifacts)" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
  fi
done
exit $status
