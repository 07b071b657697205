#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (VK_FUZZ_SECONDS, default 15) from its seed corpus, if it has one.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
seconds="${VK_FUZZ_SECONDS:-15}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVK_FUZZ=ON -DVK_TESTS=OFF -DVK_BENCH=OFF >/dev/null || exit 1
cmake --build build/fuzz -j "${VK_JOBS:-$(nproc)}" || exit 1
status=0
# Every executable that a fuzz/<target>/ folder builds is one fuzz target.
for bin in $(find build/fuzz/fuzz -mindepth 2 -maxdepth 2 -type f -perm -u+x 2>/dev/null | sort); do
  name=$(basename "$bin")
  target=$(basename "$(dirname "$bin")")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/$target/seeds"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null
  echo "fuzzing $name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 "$corpus" > "build/fuzz/$name.log" 2>&1; then
    echo "  $name found a fault:"; tail -40 "build/fuzz/$name.log"; status=1
  else
    grep -E '^#[0-9]+.*DONE' "build/fuzz/$name.log" | tail -1
  fi
done
exit $status
