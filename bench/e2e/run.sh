#!/bin/sh
# End-to-end comparison of collect with three programs for the same input:
#   naive       streams and operator>> into double, printf of each mean
#   from_chars  records found with memchr, bare std::from_chars (least work)
#   count_lf    the LF bytes of the data file counted, nothing converted
# For each size and kind of value it prints the best wall time of REPEATS
# runs, the data rate, the peak resident memory and the ratios, and checks
# the goals: collect at least 5x faster than naive, within 1.5x of
# from_chars, and at most 8 bytes per value plus 4 MiB of memory.
#
# usage: bench/e2e/run.sh BUILD_DIR [REPEATS]
# (configure BUILD_DIR with -DCOLLECT_BENCHMARKS=ON and build the targets
#  collect e2e_generate e2e_naive e2e_from_chars e2e_count_lf e2e_measure)
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [REPEATS]}" && pwd)
repeats=${2:-5}
tools=$build/bench-e2e
collect=$build/collect
for tool in e2e_generate e2e_naive e2e_from_chars e2e_count_lf e2e_measure; do
  [ -x "$tools/$tool" ] || { echo "missing $tools/$tool" >&2; exit 2; }
done
[ -x "$collect" ] || { echo "missing $collect" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
missed=0

for size in "1000 200" "100000 200"; do
  set -- $size
  rows=$1 columns=$2
  for kind in long short; do
    dir=$work/$rows-$columns-$kind
    mkdir -p "$dir"
    "$tools/e2e_generate" "$rows" "$columns" "$kind" "$dir"
    bytes=$(stat -c %s "$dir/fort.1000")
    values=$((rows * columns))
    echo "== $rows rows x $columns columns, $kind values," \
         "$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }') data file"
    printf '%-12s %10s %10s %10s %12s %7s\n' program wall_s MB/s peak_MiB \
           vs_collect status
    results=""
    for program in collect naive from_chars count_lf; do
      case $program in
        collect) path=$collect ;;
        *) path=$tools/e2e_$program ;;
      esac
      set -- $("$tools/e2e_measure" "$repeats" "$dir" "$dir/out.$program" \
               "$path")
      results="$results $program:$1:$2:$3"
      [ "$3" = 0 ] || { echo "$program ended with status $3" >&2; missed=1; }
    done
    collect_time=$(echo "$results" | tr ' ' '\n' | awk -F: '$1 == "collect" { print $2 }')
    for entry in $results; do
      echo "$entry" | awk -F: -v b="$bytes" -v c="$collect_time" '{
        printf "%-12s %10.4f %10.1f %10.1f %11.2fx %7s\n",
               $1, $2, b / $2 / 1e6, $3 / 1024, $2 / c, $4 }'
    done
    if cmp -s "$dir/out.collect" "$dir/out.naive"; then
      echo "collect and naive print the same lines"
    else
      echo "collect and naive differ in" \
           "$(diff "$dir/out.collect" "$dir/out.naive" | grep -c '^<') lines"
    fi
    verdict=$(echo "$results" | tr ' ' '\n' | awk -F: -v v="$values" '
      $1 == "collect" { c = $2; mem = $3 * 1024 }
      $1 == "naive" { n = $2 }
      $1 == "from_chars" { f = $2 }
      END {
        limit = 8 * v + 4 * 1024 * 1024
        printf "goals: %.1fx faster than naive (5x: %s), %.2fx of from_chars (1.5x: %s), memory %.1f of %.1f MiB (%s)\n",
          n / c, (n / c >= 5 ? "met" : "MISSED"),
          c / f, (c / f <= 1.5 ? "met" : "MISSED"),
          mem / 1048576, limit / 1048576, (mem <= limit ? "met" : "MISSED")
      }')
    echo "$verdict"
    case $verdict in *MISSED*) missed=1 ;; esac
    echo
  done
done
exit $missed
