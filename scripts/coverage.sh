#!/usr/bin/env bash
# Source-based coverage of feature/node from the coverage preset's build:
#   scripts/coverage.sh [-C CORPUS_ROOT] [-p PATH] [suite|corpus]...   (default: suite corpus)
#     suite   the whole ctest suite
#     corpus  only the fuzz corpus replays (each *_fuzzer_replay over CORPUS_ROOT/<target>,
#             fuzz/corpus by default, as its test does)
#     -p      report on PATH instead of feature/node (relative to the repository)
# Each run merges its profiles with llvm-profdata and prints llvm-cov's line and
# region coverage per file and in total. Build first:
#   cmake --preset coverage && cmake --build --preset coverage -j 4
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

corpus_root=fuzz/corpus
report_path=feature/node
while getopts "C:p:" option; do
  case $option in
    C) corpus_root=$OPTARG ;;
    p) report_path=$OPTARG ;;
    *) echo "usage: $0 [-C CORPUS_ROOT] [-p PATH] [suite|corpus]..." >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
runs=("$@")
((${#runs[@]})) || runs=(suite corpus)
corpus_root=$(realpath "$corpus_root")

build=build/coverage
out=$build/out
profdata=llvm-profdata-14
cov=llvm-cov-14
if [[ ! -x $out/zid.ire.zuri.kiv.so ]]; then
  echo "coverage: no node library in $out; build the coverage preset first" >&2
  exit 1
fi

# Every instrumented program and library of the build: llvm-cov needs the
# one that ran a function to map its counters back to the source.
mapfile -t objects < <(find "$out" -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' \) -print0 |
  xargs -0 -I{} sh -c 'head -c 4 "$1" | grep -q ELF && echo "$1"' _ {} | sort)
object_args=("${objects[0]}")
for object in "${objects[@]:1}"; do
  object_args+=(-object "$object")
done

run_suite() {
  ctest --test-dir "$build" -j 4 --output-on-failure
}

run_corpus() {
  local replay name status=0
  for replay in "$out"/*_fuzzer_replay; do
    name=$(basename "$replay" _replay)
    if [[ ! -d $corpus_root/$name ]]; then
      echo "coverage: no corpus $corpus_root/$name" >&2
      return 1
    fi
    KIV_BUILD_DIR=$root/$out "$replay" "$corpus_root/$name" > "$build/profiles/$name.log" 2>&1 || {
      echo "coverage: $name failed on its corpus; see $build/profiles/$name.log" >&2
      status=1
    }
  done
  return $status
}

for run in "${runs[@]}"; do
  case $run in
    suite | corpus) ;;
    *) echo "coverage: unknown run '$run' (suite or corpus)" >&2; exit 2 ;;
  esac
  rm -rf "$build/profiles"
  mkdir -p "$build/profiles"
  # %p and %m: one file per process and per instrumented module, so that a
  # program and the node library it loads never overwrite each other.
  export LLVM_PROFILE_FILE=$root/$build/profiles/%p-%m.profraw
  "run_$run"
  unset LLVM_PROFILE_FILE
  find "$build/profiles" -name '*.profraw' -print0 |
    xargs -0 "$profdata" merge -sparse -o "$build/$run.profdata"
  echo "== coverage of $report_path: $run"
  "$cov" report -instr-profile "$build/$run.profdata" "${object_args[@]}" \
    "$root/$report_path"
done
