#!/usr/bin/env bash
# Prints the tables of bench/README.md's sync section: each group of cases
# and each memory measurement in a process of its own, CPU-time medians; then
# whole runs (whole_run_bench beside sync_bench), one process per size.
#   bench/sync-table.sh [path/to/sync_bench]
# SIZES and REPETITIONS override the defaults ("100000 ... 1000000", 3).
set -euo pipefail

bench=${1:-build/bench/bench/sync_bench}
sizes=${SIZES:-"100000 200000 400000 800000 1000000"}
repetitions=${REPETITIONS:-3}
declare -A ms

# Runs the cases a filter selects and keeps each one's median CPU time.
measure() {
  local line name value
  while read -r name value; do
    ms[$name]=$value
  done < <("$bench" --benchmark_filter="$1" --benchmark_repetitions="$repetitions" \
             --benchmark_report_aggregates_only=true --benchmark_color=false 2>>"${LOG:-/dev/null}" |
           awk '$1 ~ /_median$/ { sub(/_median$/, "", $1); print $1, $4 }')
}

peak() {
  "$bench" --peak-memory="$1:$2" | sed -E 's/.*"peakMB": ([0-9.]+).*/\1/'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
round() { awk -v a="$1" 'BEGIN { printf "%.0f", a }'; }

echo "| N | simdjson | libplist | read reply | read Safari | plan no-change | plan 1% | plan first | plan into empty | sync no-change | sync 1% | peak no-change | peak first |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in $sizes; do
  measure "^(Floor|Read)/.*/$n\$|^(Plan|Sync)/NoChange/$n\$"
  measure "^(Plan|Sync)/OnePercent/$n\$"
  measure "^Plan/FirstSync/$n\$"
  measure "^Plan/IntoEmpty/$n\$"
  simd=${ms[Floor/Simdjson/$n]}
  plist=${ms[Floor/Libplist/$n]}
  floors=$(awk -v a="$simd" -v b="$plist" 'BEGIN { print a + b }')
  cell() { echo "$(round "$1") ($(ratio "$1" "$2")×)"; }
  echo "| $n | $(round "$simd") | $(round "$plist") | $(cell "${ms[Read/TreeReply/$n]}" "$simd")" \
       "| $(cell "${ms[Read/Safari/$n]}" "$plist") | $(cell "${ms[Plan/NoChange/$n]}" "$floors")" \
       "| $(cell "${ms[Plan/OnePercent/$n]}" "$floors") | $(cell "${ms[Plan/FirstSync/$n]}" "$floors")" \
       "| $(cell "${ms[Plan/IntoEmpty/$n]}" "$floors")" \
       "| $(cell "${ms[Sync/NoChange/$n]}" "$floors") | $(cell "${ms[Sync/OnePercent/$n]}" "$floors")" \
       "| $(peak NoChange "$n") MB | $(peak FirstSync "$n") MB |"
done

# Whole no-change runs: the run's median CPU time, each step's alone, and the
# run's peak; the ratio is to both reads and the plan, measured in the same process.
whole=${WHOLE:-$(dirname "$bench")/whole_run_bench}
field() { sed -E "s/.*\"$1\": ([0-9.]+).*/\1/" <<<"$2"; }
echo
echo "| N | whole run | load state | read reply | TreeIndex | canonical URLs | plan | indexDesired | makeLinkRecords | final save | run ÷ (reads + plan) | peak |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in $sizes; do
  line=$("$whole" --whole-run="$n" --repetitions="$repetitions" | head -1)
  run=$(field runMs "$line")
  readsAndPlan=$(awk -v a="$(field "read Safari" "$line")" -v b="$(field "read reply" "$line")" \
                     -v c="$(field plan "$line")" 'BEGIN { print a + b + c }')
  row="| $n | $run"
  for step in "load state" "read reply" TreeIndex "canonical URLs" plan indexDesired makeLinkRecords "final save"; do
    row+=" | $(field "$step" "$line")"
  done
  echo "$row | $(ratio "$run" "$readsAndPlan")× | $(field peakMB "$line") MB |"
done
