#!/bin/sh
# vnsort side by side with byte-order sort, the vi_VN locale's sort and a
# small ICU sort-key sorter, on generated Vietnamese UTF-8 text: lines of
# one to four syllables of hunspell-vi mixed with lines of manpages-vi.
# Every sorter gets the same -S and --parallel (the ICU sorter has neither:
# it holds everything in memory on one thread).  Then the scaling of the
# sort from 10 thousand to 10 million lines, and one input larger than the
# memory given, sorted through runs on disk.
#
#   bench/vnsort.sh            everything
#   bench/vnsort.sh time       the million lines, side by side
#   bench/vnsort.sh scale      10k, 100k, 1M and 10M lines
#   bench/vnsort.sh big        the large input under -S 1G
#   RUNS=10                    hyperfine runs per command (default 10)
#   MEM=1G THREADS=8           the -S and --parallel of every sorter
#   BIG_GB=10                  the size of the large input, in GiB
#   BIG_MEM=1G                 the -S of the large run
#   BIG_DIR=/var/tmp           where the large input and the runs go
#                              (default $TMPDIR or /tmp)
#
# vnsort-bytes, the same engine on the byte order, shows the engine's own
# cost beside LC_ALL=C sort; vnsort's over it is the Vietnamese key's.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${BUILD:-$top/build-bench}
data=$build/data
runs=${RUNS:-10}
mem=${MEM:-1G}
threads=${THREADS:-8}
big_gb=${BIG_GB:-10}
big_mem=${BIG_MEM:-1G}
big_dir=${BIG_DIR:-${TMPDIR:-/tmp}}
what=${1:-all}

. "$top/bench/setup.sh"
install_missing hunspell-vi manpages-vi hyperfine jq time libbenchmark-dev libicu-dev locales-all

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEK_TESTS=OFF -DTALVEK_BENCH=ON >/dev/null
cmake --build "$build" -j4 >/dev/null
mkinput=$build/bench/bench_mkinput
icusort=$build/bench/bench_icusort
[ -x "$icusort" ] || icusort=""
bytes=$build/vnsort/vnsort-bytes
vnsort=$build/vnsort/vnsort
[ -x "$vnsort" ] || vnsort=""

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), shared: wall times scatter"
echo "vnsort: $(git -C "$top" log -1 --format='%h %s' 2>/dev/null || echo unknown)"
[ -n "$vnsort" ] || echo "vnsort: not built (no viet/collate.h); vnsort-bytes, the engine on the byte order, stands in"

# --- Inputs ---------------------------------------------------------------
mkdir -p "$data"
tail -n +2 /usr/share/hunspell/vi_VN.dic >"$data/syllables.txt"
high=$(printf '[\200-\377]')
for page in $(find /usr/share/man/vi -name '*.gz' | LC_ALL=C sort); do zcat "$page"; done |
  LC_ALL=C grep -av '^\.\\"' | LC_ALL=C grep -a "$high" >"$data/manlines.txt"
make_lines() {  # COUNT FILE
  [ -s "$2" ] || "$mkinput" lines 1 "$1" "$data/syllables.txt" "$data/manlines.txt" >"$2"
}
make_lines 1000000 "$data/1M.txt"
echo "input: 1M.txt, $(wc -l <"$data/1M.txt") lines, $(($(wc -c <"$data/1M.txt") / 1000000)) MB," \
  "sha256 $(sha256sum <"$data/1M.txt" | cut -c1-16)"

# name<TAB>command, the input as IN.
sorters() {
  printf '%s\t%s\n' \
    "LC_ALL=C sort" "LC_ALL=C sort -S $mem --parallel=$threads IN > /dev/null" \
    "LC_ALL=vi_VN.UTF-8 sort" "LC_ALL=vi_VN.UTF-8 sort -S $mem --parallel=$threads IN > /dev/null"
  [ -n "$icusort" ] && printf '%s\t%s\n' "ICU vi sort keys" "$icusort --keys < IN > /dev/null"
  printf '%s\t%s\n' "vnsort-bytes" "$bytes -S $mem --parallel=$threads IN > /dev/null"
  [ -n "$vnsort" ] && printf '%s\t%s\n' "vnsort" "$vnsort -S $mem --parallel=$threads IN > /dev/null"
  return 0
}

# Times the commands of sorters (or of $2, a filter of their names) on $1.
side_by_side() {
  set -- "$1" "${2:-.}"
  input=$1
  filter=$2
  set --
  tab=$(printf '\t')
  while IFS="$tab" read -r label command; do
    echo "$label" | grep -Eq "$filter" || continue
    set -- "$@" -n "$label" "$(echo "$command" | sed "s|IN|$input|g")"
  done <<EOF
$(sorters)
EOF
  hyperfine --shell=sh --style=none --warmup 1 --runs "${RUNS:-$runs}" --export-json "$data/last.json" "$@" >/dev/null 2>"$data/hyperfine.log"
  # this/vnsort: the command's median over vnsort's (vnsort-bytes' when
  # vnsort is not built); above 1, vnsort is faster.
  jq -r --argjson lines "${LINES:-0}" '
    ([.results[] | select(.command == "vnsort" or .command == "vnsort-bytes") | .median] | max) as $v |
    .results[] | "\(.command)\t\(.median * 1000 | round)\t\(.min * 1000 | round)\t\(.max * 1000 | round)\t\(.median / $v * 100 | round / 100)\t\(if $lines > 0 then (.median * 1e9 / $lines | round) else "" end)"' \
    "$data/last.json" | awk -F'\t' '{ printf "  %-24s %8s ms  (min %s, max %s)   this/vnsort %5s", $1, $2, $3, $4, $5;
                                      if ($6 != "") printf "   %s ns a line", $6; printf "\n" }'
}

if [ "$what" = all ] || [ "$what" = time ]; then
  echo
  echo "== 1M lines: wall time, median of $runs runs; -S $mem --parallel=$threads for every sorter but ICU's"
  side_by_side "$data/1M.txt"
  # The same bytes as byte-order sort: the run was a sort.
  LC_ALL=C sort "$data/1M.txt" >"$data/1M.sorted"
  "$bytes" "$data/1M.txt" | cmp -s - "$data/1M.sorted" && echo "  (vnsort-bytes wrote what LC_ALL=C sort writes)"
fi

if [ "$what" = all ] || [ "$what" = scale ]; then
  echo
  echo "== scaling: median of $runs runs (3 for 10M), ms, and ns a line; -S $mem --parallel=$threads"
  make_lines 10000 "$data/10k.txt"
  make_lines 100000 "$data/100k.txt"
  make_lines 10000000 "$data/10M.txt"
  for n in 10k 100k 1M 10M; do
    r=$runs
    [ "$n" = 10M ] && r=3
    lines=$(wc -l <"$data/$n.txt")
    echo "  $n lines ($(($(wc -c <"$data/$n.txt") / 1000)) kB):"
    RUNS=$r LINES=$lines side_by_side "$data/$n.txt" '^(LC_ALL=C sort|vnsort|vnsort-bytes)$'
  done
fi

if [ "$what" = all ] || [ "$what" = big ]; then
  echo
  # The input, then for each sorter its runs: twice the input at the most.
  free_kb=$(df -Pk "$big_dir" | awk 'NR == 2 { print $4 }')
  need_kb=$((big_gb * 3 * 1024 * 1024))
  if [ "$free_kb" -lt "$need_kb" ]; then
    big_gb=$((free_kb / 3 / 1024 / 1024))
    echo "(only $((free_kb / 1024 / 1024)) GiB free in $big_dir: the large input is cut to $big_gb GiB)"
  fi
  if [ "$big_gb" -lt 1 ]; then
    echo "== the large input: no room in $big_dir"
    exit 0
  fi
  big=$big_dir/vnsort-bench-$big_gb.txt
  runs_dir=$big_dir/vnsort-bench-runs
  mkdir -p "$runs_dir"
  # Lines in the proportion of the 1M input, to reach the size asked for.
  per_line=$(($(wc -c <"$data/1M.txt") / 1000000))
  count=$((big_gb * 1024 * 1024 * 1024 / per_line))
  [ -s "$big" ] || "$mkinput" lines 2 "$count" "$data/syllables.txt" "$data/manlines.txt" >"$big"
  size=$(wc -c <"$big")
  echo "== large input: $((size / 1024 / 1024)) MiB, $count lines, -S $big_mem --parallel=$threads, runs in $big_dir"
  echo "   (one run each; wall seconds, MB/s of input, peak resident memory and its share of -S)"
  mem_bytes=$(numfmt --from=iec "$big_mem")
  one_big() {  # LABEL COMMAND...
    label=$1
    shift
    /usr/bin/time -f '%e %M' -o "$data/time.log" "$@" >/dev/null
    read -r secs rss_kb <"$data/time.log"
    awk -v l="$label" -v s="$secs" -v k="$rss_kb" -v b="$size" -v m="$mem_bytes" \
      'BEGIN { printf "  %-16s %8.1f s  %7.1f MB/s  peak RSS %6.0f MiB = %.2f x -S\n", l, s, b / s / 1e6, k / 1024, k * 1024 / m }'
  }
  one_big "LC_ALL=C sort" env LC_ALL=C sort -S "$big_mem" --parallel="$threads" -T "$runs_dir" "$big"
  one_big "vnsort-bytes" "$bytes" -S "$big_mem" --parallel="$threads" -T "$runs_dir" "$big"
  [ -n "$vnsort" ] && one_big "vnsort" "$vnsort" -S "$big_mem" --parallel="$threads" -T "$runs_dir" "$big"
  left=$(find "$runs_dir" -type f | wc -l)
  echo "  temporary files left in $runs_dir: $left"
  rmdir "$runs_dir" 2>/dev/null || true
  [ -n "${KEEP_BIG:-}" ] || rm -f "$big"
fi
