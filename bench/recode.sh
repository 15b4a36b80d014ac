#!/bin/sh
# vnrecode against iconv, side by side in one run: throughput both ways
# between UTF-8 and VISCII, and to and from VIQR (which iconv lacks), on
# Vietnamese text from Debian's manpages-vi; then the peak memory of one
# line of 1 GB.
#
#   bench/recode.sh             everything
#   RUNS=30 bench/recode.sh     more hyperfine runs per command (default 15)
#   bench/recode.sh time|memory one part only
#
# The text: every Vietnamese man page, as UTF-8 that VISCII can hold (the
# typographic quotes and dashes taken out by iconv -c, so that both
# converters run on the same bytes), repeated to about 38 MB.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${BUILD:-$top/build-bench}
data=$build/data
runs=${RUNS:-15}
what=${1:-all}

. "$top/bench/setup.sh"
install_missing manpages-vi hyperfine time

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEK_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target vnrecode >/dev/null
vnrecode=${VNRECODE:-$build/recode/vnrecode}

mkdir -p "$data"
if [ ! -s "$data/recode.utf8" ]; then
  find /usr/share/man/vi -name '*.gz' | LC_ALL=C sort | xargs zcat | { iconv -c -f UTF-8 -t VISCII || true; } |
    iconv -f VISCII -t UTF-8 >"$data/recode.one"
  i=0
  while [ $i -lt 70 ]; do cat "$data/recode.one"; i=$((i + 1)); done >"$data/recode.utf8"
  iconv -f UTF-8 -t VISCII "$data/recode.utf8" >"$data/recode.viscii"
  "$vnrecode" -f viscii -t viqr <"$data/recode.viscii" >"$data/recode.viqr"
  rm -f "$data/recode.one"
fi
size=$(wc -c <"$data/recode.utf8")
echo "text: $size bytes of UTF-8, $(wc -l <"$data/recode.utf8") lines"

if [ "$what" = all ] || [ "$what" = time ]; then
  # Each pair of commands reads the same file; hyperfine runs them in one
  # session, so the ratios compare like with like.
  hyperfine -w 2 -r "$runs" -N --export-markdown "$build/recode-times.md" \
    -n "iconv UTF-8 to VISCII" "iconv -f UTF-8 -t VISCII $data/recode.utf8 -o /dev/null" \
    -n "vnrecode UTF-8 to VISCII" "sh -c '$vnrecode -f utf-8 -t viscii <$data/recode.utf8 >/dev/null'" \
    -n "iconv VISCII to UTF-8" "iconv -f VISCII -t UTF-8 $data/recode.viscii -o /dev/null" \
    -n "vnrecode VISCII to UTF-8" "sh -c '$vnrecode -f viscii -t utf-8 <$data/recode.viscii >/dev/null'" \
    -n "vnrecode UTF-8 to VIQR" "sh -c '$vnrecode -f utf-8 -t viqr <$data/recode.utf8 >/dev/null'" \
    -n "vnrecode VIQR to UTF-8" "sh -c '$vnrecode -f viqr -t utf-8 <$data/recode.viqr >/dev/null'" \
    -n "sh alone" "sh -c 'true'"
  cat "$build/recode-times.md"
  echo "MB/s are $size bytes over the mean; 'sh alone' is the cost of the shell the vnrecode runs start."
fi

if [ "$what" = all ] || [ "$what" = memory ]; then
  for dir in "utf-8 viscii" "viscii utf-8" "utf-8 viqr" "viqr utf-8" "viqr-typed utf-8"; do
    set -- $dir
    kb=$(head -c 1000000000 /dev/zero | tr '\0' 'a' | /usr/bin/time -f %M "$vnrecode" -f "$1" -t "$2" 2>&1 >/dev/null)
    echo "one line of 1 GB, $1 to $2: peak RSS $kb kB"
  done
fi
