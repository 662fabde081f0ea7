#!/usr/bin/env bash
# Builds a libFuzzer target with clang (libFuzzer + ASan + UBSan) from the
# given sources and runs it for a bounded time over its committed corpus.
#   run_fuzz.sh CLANGXX SOURCE_DIR OUT_DIR SECONDS NAME CORPUS -- SOURCES... [-- INCLUDE_DIRS...]
# Paths are relative to SOURCE_DIR. A run of N executions instead of a time:
# CORVANE_FUZZ_RUNS=N.
set -euo pipefail
clangxx="$1"; src="$2"; out="$3"; seconds="$4"; name="$5"; corpus="$src/$6"
shift 6
[[ "${1:-}" == "--" ]] && shift
sources=(); includes=()
while (( $# )) && [[ "$1" != "--" ]]; do sources+=("$src/$1"); shift; done
[[ "${1:-}" == "--" ]] && shift
while (( $# )); do includes+=("-I$src/$1"); shift; done
mkdir -p "$out"
bin="$out/$name"
rebuild=0
[[ -x "$bin" ]] || rebuild=1
for s in "${sources[@]}"; do
    [[ "$s" -nt "$bin" ]] && rebuild=1
done
# Headers of the listed sources change them too.
for s in "${sources[@]}"; do
    h="${s%.cpp}.h"
    [[ -f "$h" && "$h" -nt "$bin" ]] && rebuild=1
done
if (( rebuild )); then
    echo "building $bin"
    # shellcheck disable=SC2046
    "$clangxx" -std=c++20 -g -O1 -fPIC \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        "${includes[@]}" $(pkg-config --cflags Qt6Core) \
        "${sources[@]}" $(pkg-config --libs Qt6Core) -o "$bin"
fi
# New inputs go to a scratch corpus; the committed one stays as it is.
work="$out/$name-corpus"
mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limit=(-max_total_time="$seconds")
[[ -n "${CORVANE_FUZZ_RUNS:-}" ]] && limit=(-runs="$CORVANE_FUZZ_RUNS")
"$bin" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$out/" "$work" "$corpus"
