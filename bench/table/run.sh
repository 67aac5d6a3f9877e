#!/bin/sh
# How long collect-table takes to convert a large table and to check what
# it wrote, next to how long collect takes to read that: the conversion
# should not be the slow step, and check (which reads every value as
# collect does, and looks at more) should take at most twice collect's time.
# The forms: CSV, array text, fixed-width fields, gzip-compressed CSV, and
# CSV as a spreadsheet in a locale with decimal commas writes it
# (semicolons, read with --decimal-comma).
# Usage: bench/table/run.sh [BUILD] [ROWS] [COLUMNS]
# (default build, 100000 rows, 200 columns). Needs some 1.5 GB in $TMPDIR.
set -eu
build=$(cd "${1:-build}" && pwd)
rows=${2:-100000}
columns=${3:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/collect-table-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds of elapsed time of a command, best of three runs.
best_of_three() {
  best=
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{ t = $2 - $1; if ($3 != "" && $3 < t) t = $3; printf "%.2f", t }')
  done
  echo "$best"
}

cd "$work"
for form in csv array fixed csv.gz decimal-comma; do
  case $form in
    decimal-comma)
      "$build/bench-table/generate_table" "$rows" "$columns" csv |
        tr ',.' ';,' > table ;;
    *) "$build/bench-table/generate_table" "$rows" "$columns" "${form%.gz}" > table ;;
  esac
  options=
  [ "$form" = fixed ] && options="--widths 23*$((columns + 2))"
  [ "$form" = decimal-comma ] && options="--decimal-comma"
  unpack=
  if [ "$form" = csv.gz ]; then
    # The decompression alone, by gzip, is the time the conversion of a
    # compressed table may add to that of the table as text.
    gzip -1 table && mv table.gz table
    unpack=", of which gzip -dc alone $(best_of_three gzip -dc table) s"
  fi
  size=$(wc -c < table)
  # $options is split into words on purpose.
  # shellcheck disable=SC2086
  convert=$(best_of_three "$build/collect-table" convert $options table)
  read_back=$(best_of_three "$build/collect")
  check=$(best_of_three "$build/collect-table" check)
  echo "$form: $rows x $columns, $size bytes: collect-table convert ${convert} s${unpack}, check ${check} s, collect ${read_back} s"
done
