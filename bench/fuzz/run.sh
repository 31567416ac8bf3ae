#!/usr/bin/env bash
# A long fuzzing run of one target: bench/fuzz/run.sh TARGET SECONDS [--merge]
# Builds the fuzz targets (fuzz/build.sh), fuzzes TARGET for SECONDS from its
# corpus in the repository (fuzz/corpus/TARGET) and its kept crashes
# (fuzz/regressions/TARGET); inputs found go to build/fuzz/work/TARGET, a crash
# to build/fuzz/artifacts/TARGET/. --merge afterwards adds to fuzz/corpus/TARGET
# the few inputs that reach code the corpus does not (keep it under ~1 MB).
# A line per run is appended to bench/results/fuzz.txt.
# Targets: request_framing call_arguments wire_answer form_decoding
#          quick_order_file quick_order_xlsx
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVENA_BUILD_DIR:-$root/build}/fuzz"
if [ $# -lt 2 ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target="$1" seconds="$2" merge="${3:-}"
bash "$root/fuzz/build.sh" "$build" --target "$target"
[ -x "$build/$target" ] || { echo "no such fuzz target (or no libFuzzer): $target" >&2; exit 2; }
corpus="$root/fuzz/corpus/$target" regressions="$root/fuzz/regressions/$target"
work="$build/work/$target" artifacts="$build/artifacts/$target"
mkdir -p "$work" "$artifacts" "$corpus"
kept=("$corpus")
[ -d "$regressions" ] && kept+=("$regressions")
options=(-rss_limit_mb=2048 -timeout=10 -artifact_prefix="$artifacts/")
[ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
log="$build/$target.log"
status=0
"$build/$target" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" "$work" "${kept[@]}" 2>"$log" || status=$?
runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')"
if [ "$status" -eq 0 ]; then
  verdict="no fault found"
else
  verdict="FAULT: $(grep -m1 -E 'invariant broken|ERROR: [A-Za-z]+Sanitizer|runtime error|ERROR: libFuzzer' "$log" || echo "exit $status"); input in $artifacts/"
fi
if [ "$merge" = "--merge" ] && [ "$status" -eq 0 ]; then
  "$build/$target" -merge=1 "${options[@]}" "$corpus" "$work" 2>>"$log"
fi
load="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "$(date -u '+%Y-%m-%d %H:%M UTC') $target ${seconds} s: $runs inputs, coverage $cov edges, $verdict (load $load)" | tee -a "$root/bench/results/fuzz.txt"
exit "$status"
