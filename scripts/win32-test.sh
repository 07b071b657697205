#!/usr/bin/env bash
# Builds the Windows programs and tests in build/win32 (mingw-w64, i686) and
# runs the tests under wine:
#
#   scripts/win32-test.sh [CTEST_ARGS...]
#
# 1. installs what is missing (scripts/setup.sh; VK_SKIP_SETUP=1 skips it);
# 2. builds the static libpng, libogg and libvorbis once (build/win32/mingw-deps);
# 3. builds the host tools that make test data (build/win32/host, native),
#    then configures and builds build/win32 with the mingw toolchain file;
# 4. starts a persistent wineserver for the private prefix and warms it up
#    with one throwaway program, so that wine's helper processes are already
#    running and do not inherit ctest's output pipes;
# 5. runs ctest (extra arguments are passed on), on a private X display
#    (Xvfb) when there is none, since windows and message boxes need one,
#    and with a private sound server (PulseAudio, null sink) for DirectSound;
# 6. stops the wineserver, the display and the sound server again.
# VK_WIN32_BUILD_ONLY=1 stops after step 3. VK_WIN32_BUILD_DIR names another
# build folder (default build/win32), so that two builds can stand side by side.
# The exit code is ctest's, or the build's when only the build failed.
set -euo pipefail

REPO="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VK_WIN32_BUILD_DIR:-$REPO/build/win32}"
JOBS="${VK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"

if [ "${VK_SKIP_SETUP:-0}" != 1 ]; then
  bash "$REPO/scripts/setup.sh"
fi

"$REPO/scripts/build-mingw-deps.sh" "$BUILD"

# Tools that make test data at build time (the script assembler) must run on
# this machine: a native build of them comes first, in build/win32/host.
HOST="$BUILD/host"
cmake -S "$REPO" -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVK_TESTS=OFF -DVK_BENCH=OFF >/dev/null
cmake --build "$HOST" -j "$JOBS" -- -k 0 ||
  echo "win32-test: some host targets failed to build; going on with the rest" >&2

cmake -S "$REPO" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-i686-mingw.cmake" \
  -DVK_HOST_TOOLS_DIR="$HOST/tools/vkasm" -DVK_NATIVE_VASKOR="$HOST/engine/vaskor" >/dev/null
# Keep going past a target that fails, so that the tests of everything else
# still run; the failure is reported and decides the exit code.
build_rc=0
cmake --build "$BUILD" -j "$JOBS" -- -k 0 || build_rc=$?
if [ "$build_rc" -ne 0 ]; then
  echo "win32-test: the build failed for some targets (see above); running the tests that built" >&2
fi
# VK_WIN32_BUILD_ONLY=1: stop after the build (the main job uses this).
if [ "${VK_WIN32_BUILD_ONLY:-0}" = 1 ]; then
  exit "$build_rc"
fi

XVFB_PID=""
PULSE_PID=""
PULSE_DIR=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [ -n "$PULSE_PID" ]; then kill "$PULSE_PID" 2>/dev/null || true; fi
  if [ -n "$PULSE_DIR" ]; then rm -rf "$PULSE_DIR"; fi
}
trap cleanup EXIT

# A private display when none is given; Xvfb picks a free number itself.
if [ -z "${DISPLAY:-}" ]; then
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    echo "win32-test: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
fi

# A private sound server with a null sink, so that DirectSound finds a
# device (wine plays through PulseAudio); none is needed when one is given.
if [ -z "${PULSE_SERVER:-}" ] && command -v pulseaudio >/dev/null; then
  PULSE_DIR="$(mktemp -d)"
  HOME="$PULSE_DIR" XDG_RUNTIME_DIR="$PULSE_DIR" pulseaudio --daemonize=no --exit-idle-time=-1 \
    -n --use-pid-file=no --load="module-native-protocol-unix socket=$PULSE_DIR/native auth-anonymous=1" \
    --load="module-null-sink" </dev/null >/dev/null 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 1 100); do
    [ -S "$PULSE_DIR/native" ] && break
    sleep 0.05
  done
  if [ -S "$PULSE_DIR/native" ]; then
    export PULSE_SERVER="unix:$PULSE_DIR/native"
  else
    echo "win32-test: the private sound server did not start; tests run without sound" >&2
  fi
fi

# One wineserver alive for the whole run; the throwaway program creates the
# prefix on first use (scripts/wine-run.sh) and starts wine's helpers.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may run already
"$REPO/scripts/wine-run.sh" cmd /c exit 0 </dev/null >/dev/null 2>&1

# Wine itself now and then dies of SIGSEGV while a test program ends (about
# one test program in a few hundred under load, more often after a skipped
# test; a plain gtest program with one skipped test shows it too). A crash of
# the program shows as an exception exit code, never as SIGSEGV. So a test
# that ctest reports as SEGFAULT after its output said it passed or was
# skipped is run once more, and so is a failed wine script test whose output
# says that a program ended with 139 (wine's SIGSEGV as its exit status);
# the totals are given for the whole run. A SEGFAULT before the test
# finished stays a failure.
LOG="$BUILD/ctest.log"
set +e
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300 "$@" 2>&1 | tee "$LOG"
rc=${PIPESTATUS[0]}
set -e
# The names of the results that wine spoiled: a SEGFAULT whose own output
# ends with the pass line (or the skip line of a skipped test), and a failed
# wine script test whose output says that a program ended with 139.
spoiled_by_wine() {
  awk '
    /Test +#[0-9]+: .*(Exception: SegFault|\*\*\*Failed)/ {
      name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ \.+.*$/, "", name)
      block = 1; crashed = /SegFault/; spoiled = 0; next
    }
    block && crashed && (/^\[  PASSED  \] 1 test/ || /^\[  SKIPPED \] 1 test,/) { spoiled = 1 }
    block && !crashed && /ended with 139$/ { spoiled = 1 }
    block && (/^ +Start +[0-9]+:/ || /Test +#[0-9]+: /) {
      if (spoiled) print name
      block = 0
    }
    END { if (block && spoiled) print name }
  ' "$LOG"
}
crashed=$(spoiled_by_wine)
if grep -qE '\(SEGFAULT\)$' "$LOG" && [ -z "$crashed" ]; then
  echo "win32-test: a test crashed before it passed; not run again"
fi
if [ -n "$crashed" ]; then
  total=$(sed -nE 's/.* tests failed out of ([0-9]+).*/\1/p' "$LOG" | tail -n1)
  failed=$(sed -nE 's/.* ([0-9]+) tests failed out of .*/\1/p' "$LOG" | tail -n1)
  echo
  echo "win32-test: running again what wine killed with SIGSEGV:" $crashed
  recovered=0
  while IFS= read -r name; do
    regex="^$(printf '%s' "$name" | sed 's/[][\.*^$()+?{}|/]/\\&/g')\$"
    if ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -R "$regex" >/dev/null 2>&1; then
      recovered=$((recovered + 1))
    else
      echo "win32-test: $name failed again"
    fi
  done <<<"$crashed"
  failed=$((failed - recovered))
  [ "$failed" -eq 0 ] && rc=0
  passed=$((total - failed))
  echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total (after running again $recovered)"
fi
if [ "$rc" -eq 0 ] && [ "$build_rc" -ne 0 ]; then rc=$build_rc; fi
exit $rc
