#!/usr/bin/env bash
# Builds the SIP parser fuzz target with clang (libFuzzer + ASan + UBSan) and
# runs it for a bounded time over the committed corpus.
#   run_fuzz.sh CLANGXX SOURCE_DIR OUT_DIR SECONDS
set -euo pipefail
clangxx="$1"; src="$2"; out="$3"; seconds="$4"
mkdir -p "$out"
bin="$out/fuzz_sip_message"
sources=("$src/tests/sip/fuzz_message.cpp" "$src/src/sip/src/Message.cpp")
rebuild=0
[[ -x "$bin" ]] || rebuild=1
for s in "${sources[@]}" "$src/src/sip/include/corvane/sip/Message.h"; do
    [[ "$s" -nt "$bin" ]] && rebuild=1
done
if (( rebuild )); then
    echo "building $bin"
    # shellcheck disable=SC2046
    "$clangxx" -std=c++20 -g -O1 -fPIC \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$src/src/sip/include" $(pkg-config --cflags Qt6Core) \
        "${sources[@]}" $(pkg-config --libs Qt6Core) -o "$bin"
fi
# New inputs go to a scratch corpus; the committed one stays as it is.
work="$out/corpus"
mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 "$work" "$src/tests/sip/fuzz_corpus"
