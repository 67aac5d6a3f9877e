#!/bin/sh
# The speed matrix: collect against reference programs on data files of
# several value shapes and two sizes, printed as one table.
#
# usage: bench/matrix/run.sh [--quick] [--drawn N --seed S[,S...]]
#                            [--earlier-build DIR] BUILD_DIR EARLIER_COMMIT
#                            [REPEATS]
#        bench/matrix/run.sh --check [--drawn N --seed S[,S...]] BUILD_DIR
#
# BUILD_DIR is a Release build of this tree with the benchmarks on (the
# default); the script needs its targets collect, matrix_generate,
# matrix_bare_loop, matrix_storing_loop, matrix_naive, matrix_count_lf and
# matrix_paired_measure, and builds them when they are missing.
# EARLIER_COMMIT is any commit of this repository: the script exports it
# with `git archive` into a temporary directory and builds its collect there
# (cmake, Release, target collect only), to compare with; --earlier-build
# DIR takes the collect of DIR, a build of EARLIER_COMMIT made before,
# instead (EARLIER_COMMIT then only names it).
#
# For each shape (see bench/shapes/shapes.h) and each size (1000x200 and
# 100000x200 rows x columns) it generates the files once and runs, in turn
# on the same files and pinned to one CPU when taskset is there, REPEATS
# rounds (5 by default; 3 times as many for the small size) of:
#   collect   this tree's build
#   earlier   the build of EARLIER_COMMIT
#   store     memchr + std::from_chars, every value kept in a realloc-grown
#             array (what collect must do at the least)
#   bare      memchr + std::from_chars, one running sum per column
#   naive     iostream operator>> into double
#   limit     the data file read in 8 KiB reads and every line end found,
#             nothing converted: the floor of a reader that reads as
#             collect does
# and prints median wall time ratios, collect's peak resident memory per
# value, and whether every program printed the same lines as collect (the
# earlier build must print the very same bytes; limit prints the count of
# line ends instead). The ratio to limit has no goal: it shows how far
# collect is from the cost of the file itself. With valgrind installed it
# adds instructions per value from callgrind: the run on 2000x200 minus the
# run on 1000x200, divided by 200000, for collect, earlier and store.
# Each row ends with its goals, met or MISSED:
#   store   collect <= 0.75x store on every shape at 100000x200, <= 0.85x
#           at 1000x200; the geometric mean over the six named shapes at
#           100000x200 <= 0.62x
#   earl    collect at most 2% slower than the earlier build (the release
#           before) on every shape
#   naive   naive at least 5x slower than collect
#   mem     collect's peak memory <= 8 bytes per value + 4 MiB
#   ir      collect's instructions per value below store's
# The exit status is 1 when a goal is missed or a program's lines differ.
#
# --quick: sizes 1000x20 and 5000x200, 3 rounds, callgrind on 100x200 and
#          200x200; a smoke test of the script, its figures mean little.
# --check: every shape at 40x9, each program run once, no timing, no earlier
#          build; exit status 1 when a program's lines differ from collect's.
# --drawn N --seed S: N drawn shapes of each seed S (bench/shapes/drawn.h:
#          shapes no one chose, drawn from a grammar of what data files
#          hold) beside the named six, named drawn-S-1 .. drawn-S-N. They
#          have the goals of every shape; the naive program, which reads no
#          d or q exponent, is not run on them (its columns show "-").
#
# Needs sh, awk, coreutils, git and cmake; valgrind and taskset are used
# when they are there. PIN_CPU chooses the CPU (default: the last one).
set -eu

mode=full
drawn=0
seeds=1
earlier_build=""
usage="usage: run.sh [--quick] [--drawn N --seed S[,S...]] [--earlier-build DIR] BUILD_DIR EARLIER_COMMIT [REPEATS] | --check [--drawn N --seed S[,S...]] BUILD_DIR"
while :; do
  case ${1:-} in
    --quick) mode=quick; shift ;;
    --check) mode=check; shift ;;
    --drawn) drawn=${2:?$usage}; shift 2 ;;
    --seed) seeds=${2:?$usage}; shift 2 ;;
    --earlier-build) earlier_build=$(cd "${2:?$usage}" && pwd); shift 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:?$usage}" && pwd)
if [ "$mode" = check ]; then
  earlier_commit=""
else
  earlier_commit=${2:?$usage}
fi
repeats=${3:-5}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tools=$build/bench-matrix
collect=$build/collect
naive=$tools/matrix_naive
limit=$tools/matrix_count_lf
named_shapes="g17-small g17-wide e18 shortest short fixed16"
shapes=$named_shapes
for seed in $(echo "$seeds" | tr ',' ' '); do
  k=1
  while [ "$k" -le "$drawn" ]; do
    shapes="$shapes drawn-$seed-$k"
    k=$((k + 1))
  done
done
# The naive program for a shape: none on a drawn one.
naive_for() { # shape
  case $1 in drawn-*) echo /bin/true ;; *) echo "$naive" ;; esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

need_build=""
for path in "$collect" "$naive" "$limit" "$tools/matrix_generate" \
            "$tools/matrix_bare_loop" "$tools/matrix_storing_loop" \
            "$tools/matrix_paired_measure"; do
  [ -x "$path" ] || need_build=yes
done
if [ -n "$need_build" ]; then
  cmake --build "$build" -j8 --target collect matrix_generate matrix_bare_loop \
    matrix_storing_loop matrix_naive matrix_count_lf matrix_paired_measure \
    >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 2; }
fi

# Runs every program once on one file and says which ones print other lines
# than collect; `same` when none does.
compare_lines() { # dir program...
  dir=$1; shift
  (cd "$dir" && "$collect" >out.collect)
  differ=""
  for entry in "$@"; do
    name=${entry%%=*} path=${entry#*=}
    (cd "$dir" && "$path" >"out.$name") || differ="$differ,$name"
    cmp -s "$dir/out.collect" "$dir/out.$name" || differ="$differ,$name"
  done
  [ -z "$differ" ] && echo same || echo "differ:${differ#,}"
}

if [ "$mode" = check ]; then
  failed=0
  for shape in $shapes; do
    dir=$work/$shape
    mkdir -p "$dir"
    "$tools/matrix_generate" 40 9 "$shape" "$dir"
    verdict=$(compare_lines "$dir" store="$tools/matrix_storing_loop" \
              bare="$tools/matrix_bare_loop" \
              $(case $shape in drawn-*) ;; *) echo naive="$naive" ;; esac))
    # The limit reads the whole file: it counts every line end.
    (cd "$dir" && "$limit" >out.limit)
    [ "$(cat "$dir/out.limit")" = "$(wc -l <"$dir/fort.1000")" ] ||
      { verdict="$verdict, limit counts $(cat "$dir/out.limit") line ends"; failed=1; }
    echo "$shape: $verdict"
    [ "$verdict" = same ] || failed=1
  done
  exit $failed
fi

if [ "$mode" = quick ]; then
  sizes="1000x20 5000x200" repeats=3 ir_rows="100 200"
else
  sizes="1000x200 100000x200" ir_rows="1000 2000"
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ "$build_type" = Release ] || echo "note: $build is a '$build_type' build, not Release" >&2

# The earlier commit, exported and built on its own, unless built already.
if [ -n "$earlier_build" ]; then
  earlier=$earlier_build/collect
  [ -x "$earlier" ] || { echo "no collect in $earlier_build" >&2; exit 2; }
else
  echo "building collect of $earlier_commit ..." >&2
  mkdir -p "$work/earlier-src"
  git -C "$source_dir" archive --format=tar "$earlier_commit" | tar -x -C "$work/earlier-src"
  cmake -S "$work/earlier-src" -B "$work/earlier-build" -DCMAKE_BUILD_TYPE=Release \
    -DCOLLECT_TESTS=OFF -DCOLLECT_BENCHMARKS=OFF >"$work/earlier.log" 2>&1 &&
    cmake --build "$work/earlier-build" -j8 --target collect >>"$work/earlier.log" 2>&1 ||
    { cat "$work/earlier.log" >&2; exit 2; }
  earlier=$work/earlier-build/collect
fi

pin=""
if command -v taskset >/dev/null 2>&1; then
  cpu=${PIN_CPU:-$(($(nproc) - 1))}
  pin="taskset -c $cpu"
  pin_note="pinned to CPU $cpu with taskset"
else
  pin_note="not pinned: taskset is missing"
fi

# Instructions of one run under callgrind.
instructions() { # dir program
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$2" \
     >/dev/null 2>"$1/callgrind.log")
  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$1/callgrind.log"
}

# Instructions per value of collect, earlier and store for one shape, or
# "- - -" without valgrind; the shape is $shape.
instructions_per_value() {
  if ! command -v valgrind >/dev/null 2>&1; then
    echo "- - -"
    return
  fi
  set -- $ir_rows
  low=$1 high=$2
  mkdir -p "$work/ir-low" "$work/ir-high"
  "$tools/matrix_generate" "$low" 200 "$shape" "$work/ir-low"
  "$tools/matrix_generate" "$high" 200 "$shape" "$work/ir-high"
  line=""
  for program in "$collect" "$earlier" "$tools/matrix_storing_loop"; do
    a=$(instructions "$work/ir-low" "$program")
    b=$(instructions "$work/ir-high" "$program")
    line="$line $(awk -v a="$a" -v b="$b" -v n=$(((high - low) * 200)) \
                   'BEGIN { printf "%.0f", (b - a) / n }')"
  done
  rm -rf "$work/ir-low" "$work/ir-high"
  echo $line
}

if command -v valgrind >/dev/null 2>&1; then
  set -- $ir_rows
  ir_note="instructions per value from callgrind: ${2}x200 minus ${1}x200, divided by $((($2 - $1) * 200))"
else
  ir_note="no instructions per value: valgrind is missing"
fi

missed=0
results=$work/results
: >"$results"
for shape in $shapes; do
  echo "measuring $shape ..." >&2
  set -- $(instructions_per_value)
  ir_collect=$1 ir_earlier=$2 ir_store=$3
  for size in $sizes; do
    rows=${size%x*} columns=${size#*x}
    dir=$work/$shape-$size
    mkdir -p "$dir"
    "$tools/matrix_generate" "$rows" "$columns" "$shape" "$dir"
    rounds=$repeats
    [ "$size" = "${sizes%% *}" ] && rounds=$((repeats * 3))
    $pin "$tools/matrix_paired_measure" "$rounds" "$dir" "$collect" "$earlier" \
      "$tools/matrix_storing_loop" "$tools/matrix_bare_loop" \
      "$(naive_for "$shape")" "$limit" >"$dir/times"
    # out.K is the output of the K-th program above, out.0 collect's; the
    # limit's, out.5, is its count of line ends.
    differ=""
    k=1
    for name in earlier store bare naive; do
      case $name,$shape in naive,drawn-*) continue ;; esac
      cmp -s "$dir/out.0" "$dir/out.$k" || differ="$differ,$name"
      k=$((k + 1))
    done
    [ "$(cat "$dir/out.5")" = "$(wc -l <"$dir/fort.1000")" ] || differ="$differ,limit"
    lines=same
    [ -z "$differ" ] || lines="differ:${differ#,}"
    failed=$(awk '$3 != 0 { printf "x" }' "$dir/times")
    [ -z "$failed" ] || lines=status
    awk -v shape="$shape" -v size="$size" -v values=$((rows * columns)) \
        -v large="${sizes##* }" -v lines="$lines" -v irc="$ir_collect" \
        -v ire="$ir_earlier" -v irs="$ir_store" '
      { t[NR] = $1; kb[NR] = $2 }
      END {
        c = t[1]; bytes = kb[1] * 1024
        limit = (large == size) ? 0.75 : 0.85
        g = "store:" (c / t[3] <= limit ? "met" : "MISSED")
        g = g " earl:" (c / t[2] <= 1.02 ? "met" : "MISSED")
        drawn = shape ~ /^drawn-/
        if (!drawn) g = g " naive:" (t[5] / c >= 5 ? "met" : "MISSED")
        g = g " mem:" (bytes <= 8 * values + 4194304 ? "met" : "MISSED")
        if (irs != "-") g = g " ir:" (irc + 0 < irs + 0 ? "met" : "MISSED")
        if (lines != "same") g = g " lines:MISSED"
        naive = drawn ? "-" : sprintf("%.2f", t[5] / c)
        printf "%-11s %-10s %8.4f %6.3f %6.3f %6.3f %6s %6.2f %6.2f %5s %5s %5s %-6s %s\n",
          shape, size, c, c / t[3], c / t[4], c / t[2], naive, c / t[6],
          bytes / values, irc, ire, irs, lines, g
        printf "%s %s %s\n", shape, size, c / t[3] >"/dev/stderr"
      }' "$dir/times" >>"$results" 2>>"$work/ratios"
    rm -rf "$dir"
  done
done

echo "collect against reference programs; medians of paired runs, $pin_note"
echo "$ir_note"
printf '%-11s %-10s %8s %6s %6s %6s %6s %6s %6s %5s %5s %5s %-6s %s\n' shape size \
  collect_s c/stor c/bare c/earl naiv/c c/lim B/val Ir:c Ir:ea Ir:st lines goals
cat "$results"
awk -v large="${sizes##* }" -v named="$named_shapes" '
  BEGIN { split(named, list, " "); for (k in list) is_named[list[k]] = 1 }
  $1 in is_named && $2 == large { sum += log($3); n++ }
  END {
    m = n > 0 ? exp(sum / n) : 0
    printf "geometric mean of collect/store at %s over the %d named shapes: %.3f (goal <= 0.62: %s)\n",
      large, n, m, (n > 0 && m <= 0.62 ? "met" : "MISSED")
  }' "$work/ratios" | tee "$work/geomean"
awk -v large="${sizes##* }" '
  $1 ~ /^drawn-/ && $2 == large { sum += log($3); n++; if ($3 > worst) worst = $3 }
  END {
    if (n > 0)
      printf "geometric mean of collect/store at %s over the %d drawn shapes: %.3f (the highest %.3f)\n",
        large, n, exp(sum / n), worst
  }' "$work/ratios"
if grep -q MISSED "$results" "$work/geomean"; then missed=1; fi
exit $missed
