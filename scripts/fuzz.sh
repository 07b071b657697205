#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (VK_FUZZ_SECONDS, default 15) from its seed corpus, if it has one. A target
# that finds a fault gets one line in build/fuzz/faults.txt (its name and
# libFuzzer's verdict), which scripts/test.sh repeats in its summary; the
# input that shows the fault is kept as build/fuzz/<target>.crash-*.
# An input is a hang when it runs for 25 s (a slow machine takes a few
# seconds for the heaviest inputs of some targets).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
seconds="${VK_FUZZ_SECONDS:-15}"
faults=build/fuzz/faults.txt
mkdir -p build/fuzz && : > "$faults"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVK_FUZZ=ON -DVK_TESTS=OFF -DVK_BENCH=OFF >/dev/null || { echo "configure failed" > "$faults"; exit 1; }
cmake --build build/fuzz -j "${VK_JOBS:-$(nproc)}" || { echo "build failed" > "$faults"; exit 1; }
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
  if ! ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
       -artifact_prefix="build/fuzz/$name." -print_final_stats=0 "$corpus" > "build/fuzz/$name.log" 2>&1; then
    echo "  $name found a fault:"; tail -40 "build/fuzz/$name.log"; status=1
    verdict=$(grep -a -m1 -E '^==[0-9]+== ?ERROR|^SUMMARY:|libFuzzer: ' "build/fuzz/$name.log" | cut -c1-200)
    echo "$name: ${verdict:-exit code not 0}" >> "$faults"
  else
    grep -E '^#[0-9]+.*DONE' "build/fuzz/$name.log" | tail -1
  fi
done
exit $status
