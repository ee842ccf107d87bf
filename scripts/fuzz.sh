#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz preset, each for SECONDS on its seed
# corpus (fuzz/corpus/NAME, read only) and its working corpus
# (build/fuzz/corpus/NAME, which keeps growing from run to run).
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]   (default: every *_fuzzer, 600 s, nproc)
# Prints one line per target (executions, coverage, peak memory). A finding
# (crash, failed check, leak, time-out, out of memory) fails the run, and the
# log names the reproducer; replay it with build/fuzz/out/TARGET FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
parallel=$(nproc)
while getopts "t:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

out=build/fuzz/out
if (($#)); then
  targets=("$@")
else
  mapfile -t targets < <(find "$out" -maxdepth 1 -name '*_fuzzer' -type f -perm -u+x -printf '%f\n' | sort)
fi
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets in $out; build the fuzz preset first" >&2
  exit 1
fi

run_one() {
  local name=$1 seconds=$2
  local work=build/fuzz/corpus/$name findings=build/fuzz/findings/$name/ log=build/fuzz/logs/$name.log
  mkdir -p "$work" "$findings" build/fuzz/logs
  local seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
  local status=0
  "build/fuzz/out/$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$findings" "$work" "${seeds[@]}" > "$log" 2>&1 || status=$?
  local execs cov rss
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  if ((status == 0)); then
    echo "fuzz: $name: ${execs:-?} executions in ${seconds} s, ${cov:-no coverage line}, peak ${rss:-?} MiB"
    return 0
  fi
  echo "fuzz: $name: FINDING (exit $status) after ${execs:-?} executions; log $log"
  grep -E 'ERROR: |fuzz check failed|SUMMARY: ' "$log" | head -5 | sed 's/^/  /'
  sed -n 's/.*Test unit written to \(.*\)$/  reproducer: \1/p' "$log"
  return 1
}
export -f run_one

if ! printf '%s\n' "${targets[@]}" |
  xargs -P "$parallel" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"; then
  echo "fuzz: findings above" >&2
  exit 1
fi
