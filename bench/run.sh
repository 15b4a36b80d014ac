#!/bin/sh
# Side-by-side timing of talvek against cat, byte-order sort, the vi_VN
# locale's sort and a small ICU sorter, on inputs built the same way on
# every machine; then a callgrind instruction count of each command, the
# pages each touches, and the Google Benchmark micro-benchmarks.
#
#   bench/run.sh              everything
#   RUNS=50 bench/run.sh      more hyperfine runs per command (default 30)
#   TURNS=500 bench/run.sh    more rounds of the commands run in turn on the
#                             syllables, the man pages and the multipass
#                             input (default 300)
#   bench/run.sh inputs       only build the inputs and print their checksums
#   bench/run.sh check        also print the checksums of talvek's output
#                             (standard output and standard error): the
#                             figures that an optimisation must leave alone
#   bench/run.sh time|turn|count|pages|micro   one part only
#   BASE=/path/to/old/talvek bench/run.sh time
#                             adds an older build as "base /Q", timed in the
#                             same run, for before-and-after figures
#   TALVEK=/path/to/talvek    times that build instead of the one made here
#
# Inputs (VISCII for talvek, the same lines in UTF-8 for the others):
#   syllables  the 6631 syllables of Debian's hunspell-vi word list, shuffled;
#              more than 5999 lines, so talvek sorts them in ten passes
#   manpages   5999 lines of Vietnamese text from Debian's manpages-vi, shuffled
#   multipass  30000 lines of three syllables, 3000 in each range of the
#              multi-pass mode
#   worstcase  5999 lines sharing a 200-character prefix, differing in tones
#   prose      5999 lines of the man pages' text without its roff, shuffled,
#              with the repeats the pages have
#   distinct   every such line once (2814), shuffled
#   pairs      35000 words of two syllables, 3500 in each range of the
#              multi-pass mode (ten passes)
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${BUILD:-$top/build-bench}
data=$build/data
runs=${RUNS:-30}
turns=${TURNS:-300}
what=${1:-all}

# What the benchmarks need, installed only when missing.
. "$top/bench/setup.sh"
install_missing hunspell-vi manpages-vi hyperfine valgrind time jq python3 libbenchmark-dev locales-all

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEK_TESTS=OFF -DTALVEK_BENCH=ON >/dev/null
cmake --build "$build" -j4 >/dev/null
talvek=${TALVEK:-$build/sort/talvek}
base=${BASE:-}
mkinput=$build/bench/bench_mkinput
icusort=$build/bench/bench_icusort
[ -x "$icusort" ] || icusort=""

# --- Inputs ---------------------------------------------------------------
mkdir -p "$data"
: >"$data/progress.err"
high=$(printf '[\200-\377]')
tail -n +2 /usr/share/hunspell/vi_VN.dic | iconv -f UTF-8 -t VISCII | "$mkinput" shuffle 1 0 >"$data/syllables.viscii"
# The man pages in a fixed order; their Vietnamese lines, roff comments left
# out.  Characters that VISCII lacks (quotation marks, ellipses) are dropped.
for page in $(find /usr/share/man/vi -name '*.gz' | LC_ALL=C sort); do zcat "$page"; done |
  LC_ALL=C grep -av '^\.\\"' | LC_ALL=C grep -a "$high" | { iconv -c -f UTF-8 -t VISCII || true; } |
  "$mkinput" shuffle 2 5999 >"$data/manpages.viscii"
"$mkinput" multipass 3 <"$data/syllables.viscii" >"$data/multipass.viscii"
"$mkinput" worstcase 4 >"$data/worstcase.viscii"
# The same pages' text as a reader sees it: the roff taken out.
for page in $(find /usr/share/man/vi -name '*.gz' | LC_ALL=C sort); do zcat "$page"; done |
  LC_ALL=C grep -av '^\.\\"' | "$mkinput" prose | LC_ALL=C grep -a "$high" | { iconv -c -f UTF-8 -t VISCII || true; } \
  >"$data/prose-all.viscii"
"$mkinput" shuffle 5 5999 <"$data/prose-all.viscii" >"$data/prose.viscii"
"$mkinput" distinct <"$data/prose-all.viscii" | "$mkinput" shuffle 6 0 >"$data/distinct.viscii"
"$mkinput" pairs 7 <"$data/syllables.viscii" >"$data/pairs.viscii"
inputs="syllables manpages multipass worstcase prose distinct pairs"
for name in $inputs; do
  iconv -f VISCII -t UTF-8 "$data/$name.viscii" >"$data/$name.utf8"
done

if [ "$what" = inputs ] || [ "$what" = check ]; then
  for name in $inputs; do
    printf '%-10s %6s lines  %s\n' "$name" "$(wc -l <"$data/$name.viscii")" \
      "$(sha256sum <"$data/$name.viscii" | cut -c1-16)"
  done
fi
if [ "$what" = check ]; then
  # Standard output and standard error of talvek, byte for byte, under the
  # switches that take different paths through the comparison.
  for name in $inputs; do
    for switches in "" "/R" "/I" "/C" "/I /C /R" "/+2"; do
      # shellcheck disable=SC2086
      "$talvek" $switches <"$data/$name.viscii" >"$data/check.out" 2>"$data/check.err" && status=0 || status=$?
      printf '%-10s %-9s status %s  out %s  err %s\n' "$name" "${switches:-(none)}" "$status" \
        "$(sha256sum <"$data/check.out" | cut -c1-16)" "$(sha256sum <"$data/check.err" | cut -c1-16)"
    done
  done
  exit 0
fi
[ "$what" = inputs ] && exit 0

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "talvek: $(git -C "$top" log -1 --format='%h %s' 2>/dev/null || echo unknown)"

# The commands compared, as name<TAB>command with IN for the input's stem.
commands() {
  printf '%s\t%s\n' \
    "cat" "cat < IN.utf8 > /dev/null" \
    "sort (C)" "LC_ALL=C sort < IN.utf8 > /dev/null" \
    "sort (vi_VN)" "LC_ALL=vi_VN.UTF-8 sort < IN.utf8 > /dev/null"
  if [ -n "$icusort" ]; then
    printf '%s\t%s\n' \
      "ICU vi compare" "$icusort < IN.utf8 > /dev/null" \
      "ICU vi keys" "$icusort --keys < IN.utf8 > /dev/null" \
      "ICU trad. compare" "$icusort --traditional < IN.utf8 > /dev/null" \
      "ICU trad. keys" "$icusort --traditional --keys < IN.utf8 > /dev/null"
  fi
  # The progress is appended to a file emptied once before the runs: a
  # shell that truncates the last run's progress on opening the file takes
  # some 0.15 ms of a 2 ms run on this machine, work that is the file
  # system's and not talvek's (/Q writes nothing to truncate).
  printf '%s\t%s\n' \
    "talvek /Q" "$talvek /Q < IN.viscii > /dev/null" \
    "talvek progress" "$talvek < IN.viscii > /dev/null 2>> $data/progress.err" \
    "talvek /C /Q" "$talvek /C /Q < IN.viscii > /dev/null" \
    "talvek /I /C /Q" "$talvek /I /C /Q < IN.viscii > /dev/null"
  if [ -n "$base" ]; then
    printf '%s\t%s\n' \
      "base /Q" "$base /Q < IN.viscii > /dev/null" \
      "base progress" "$base < IN.viscii > /dev/null 2>> $data/progress.err"
  fi
}

# --- Wall time, side by side ----------------------------------------------
if [ "$what" = all ] || [ "$what" = time ]; then
  for name in $inputs; do
    echo
    echo "== $name: wall time, median of $runs runs, shell start-up taken off by hyperfine"
    echo "   (talvek/this: talvek /Q's median over the command's; below 1, talvek is faster)"
    set --
    tab=$(printf '\t')
    while IFS="$tab" read -r label command; do
      set -- "$@" -n "$label" "$(echo "$command" | sed "s|IN|$data/$name|g")"
    done <<EOF
$(commands)
EOF
    hyperfine --shell=sh --style=none --warmup 3 --runs "$runs" --export-json "$data/$name.json" "$@" >/dev/null 2>"$data/$name.hyperfine.log"
    jq -r '
      (.results[] | select(.command == "talvek /Q") | .median) as $t |
      .results[] | "\(.command)\t\(.median * 1000 * 100 | round / 100) ms\t\(if .median > 0 then ($t / .median * 100 | round / 100) else "-" end)"' \
      "$data/$name.json" | awk -F'\t' '{ printf "  %-18s %10s   talvek/this %5s\n", $1, $2, $3 }'
  done
fi

# Returns nothing; prints, for each input and each command, what $1
# names: the command is run with the tool $2 in front of its program (behind
# any variable setting), the tool writing its log to $data/measure.log, and
# $3 prints the figure from that log.
measure() {
  for name in $inputs; do
    echo
    echo "== $name: $1"
    tab=$(printf '\t')
    while IFS="$tab" read -r label command; do
      command=$(echo "$command" | sed "s|IN|$data/$name|g")
      case "$command" in
        LC_ALL=*) env=${command%% *}; rest=${command#* } ;;
        *) env=""; rest=$command ;;
      esac
      sh -c "$env $2 $rest"
      printf '  %-18s %14s\n' "$label" "$($3)"
    done <<EOF
$(commands)
EOF
  done
}
# --- Wall time, in turn ---------------------------------------------------
# hyperfine runs each command its thirty times before the next; a machine
# whose speed changes meanwhile favours some.  Here every command runs once
# a round, on every input but the worst case, where
# the commands take milliseconds; the worst case would spend minutes in
# the vi_VN locale.
if [ "$what" = all ] || [ "$what" = turn ]; then
  for name in syllables manpages multipass prose distinct pairs; do
    echo
    echo "== $name: wall time, median of $turns rounds of every command in turn, shell start-up taken off"
    echo "   (talvek/this: talvek /Q's median over the command's; below 1, talvek is faster)"
    commands | sed "s|IN|$data/$name|g" | python3 "$top/bench/inturn.py" "$turns"
  done
fi

callgrind_total() { sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$data/measure.log"; }
pages_total() { cat "$data/measure.log"; }

# --- Instructions (callgrind) ---------------------------------------------
if [ "$what" = all ] || [ "$what" = count ]; then
  measure "instructions executed (callgrind), whole process" \
    "valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=$data/measure.log" callgrind_total
fi

# --- Pages first touched (GNU time) ---------------------------------------
# A page of memory touched for the first time costs microseconds on some
# machines (virtual ones above all): at a few milliseconds a run, the pages
# can weigh as much as the instructions.
if [ "$what" = all ] || [ "$what" = pages ]; then
  measure "pages first touched (minor page faults), the command alone" \
    "/usr/bin/time -f %R -o $data/measure.log" pages_total
fi

# --- Micro-benchmarks -----------------------------------------------------
if [ "$what" = all ] || [ "$what" = micro ]; then
  echo
  echo "== micro-benchmarks (Google Benchmark, pinned to one core)"
  pin=""
  command -v taskset >/dev/null 2>&1 && pin="taskset -c $(($(nproc) - 1))"
  $pin "$build/bench/bench_compare" --benchmark_min_time=0.5 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median|^Benchmark|^---'
fi
