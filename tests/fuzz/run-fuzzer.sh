#!/usr/bin/env bash
# Runs one fuzzer for a bounded time over its kept corpus.
# Usage: run-fuzzer.sh FUZZER CORPUS_DIR WORK_DIR SECONDS
# Fails when the fuzzer finds a crash or a broken property; the input that
# did it is left in WORK_DIR (crash-*) to be added to the corpus once mended.
set -euo pipefail
fuzzer="$1" corpus="$2" work="$3" seconds="$4"
mkdir -p "$work/new"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/new" "$corpus"
