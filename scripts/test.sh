#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for
# a bounded time, and the Windows build under wine. Prints the totals.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs="${VK_JOBS:-$(nproc)}"
summary="$(mktemp)"
overall=0

bash scripts/setup.sh || exit 1
rm -f build/fuzz/faults.txt

# Runs ctest in a build folder and adds its totals to the summary.
run_ctest() {
  local name="$1" dir="$2"
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  local total failed
  total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  [ -z "$total" ] && total=0 && failed=0
  echo "$name $((total - failed)) $failed" >> "$summary"
  [ "$rc" -ne 0 ] && overall=1
  return 0
}

step() { echo; echo "=== $* ==="; }

step "native build"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build build/native -j "$jobs" || { echo "native build failed"; exit 1; }
step "native tests"
run_ctest native build/native

if [ "${VK_SKIP_SANITIZE:-0}" != 1 ]; then
  step "sanitizer build (address, undefined)"
  if cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_BENCH=OFF >/dev/null &&
     cmake --build build/asan -j "$jobs"; then
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest asan build/asan
  else
    echo "sanitizer build failed"; overall=1; echo "asan 0 1" >> "$summary"
  fi
fi

if [ "${VK_SKIP_FUZZ:-0}" != 1 ]; then
  step "fuzz targets"
  if bash scripts/fuzz.sh; then echo "fuzz 1 0" >> "$summary"; else echo "fuzz 0 1" >> "$summary"; overall=1; fi
fi

if [ "${VK_SKIP_WIN32:-0}" != 1 ] && [ -x scripts/win32-test.sh ]; then
  step "Windows build under wine"
  bash scripts/win32-test.sh 2>&1 | tee build/win32-test.log
  rc=${PIPESTATUS[0]}
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' build/win32-test.log | tail -1)
  total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/'); failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  [ -z "$total" ] && total=0 && failed=$([ "$rc" -ne 0 ] && echo 1 || echo 0)
  echo "win32 $((total - failed)) $failed" >> "$summary"
  [ "$rc" -ne 0 ] && overall=1
fi

step "summary"
passed=0; failed=0
while read -r name p f; do
  echo "  $name: $p passed, $f failed"
  passed=$((passed + p)); failed=$((failed + f))
done < "$summary"
rm -f "$summary"
echo "$passed passed, $failed failed"
if [ -s build/fuzz/faults.txt ]; then
  echo "fuzz faults (inputs kept in build/fuzz):"
  sed 's/^/  /' build/fuzz/faults.txt
fi
exit $overall
