#!/usr/bin/env bash
# Start-up and idle CPU of vaskor.exe under wine:
#
#   startup_under_wine.sh VASKOR_EXE OBJECTS_DIR FIXTURES_DIR [RUNS]
#
# 1. start-up to the first presented frame: the mean wall time of RUNS
#    starts with "--until=1" (headless, then with the real window on a
#    virtual X display), from the launch to the end of the process;
# 2. idle CPU: the real window with a script waiting for a click, the CPU
#    time the process used over 5 s of wall time, as a share of one core
#    (goal: under 2 %).
# OBJECTS_DIR holds idle.vko and input.vko (the shell test fixtures).
set -euo pipefail
exe="$1" objects="$2" fixtures="$3" runs="${4:-10}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}"
work="$(mktemp -d /tmp/vk_bench_wine_XXXXXX)"
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill -9 "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi
mkdir -p "$work/game/update" "$work/game/scenario"
cp "${VK_BENCH_ENV:-$fixtures/vaskor.env}" "$work/game/update/vaskor.env"
cp "$exe" "$work/game/vaskor.exe"
gamedir="Z:${work//\//\\}\\game"
"$repo/scripts/wine-run.sh" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true

mean_start() {
  local total=0
  for _ in $(seq 1 "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$repo/scripts/wine-run.sh" "$work/game/vaskor.exe" "$gamedir" "$@" --until=1 --answer=no \
      </dev/null >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    [ -n "${VERBOSE:-}" ] && echo "  one start: $(((t1 - t0) / 1000000)) ms" >&2
    total=$((total + (t1 - t0) / 1000))
  done
  echo "$((total / runs / 1000))"
}
cp "$objects/idle.vko" "$work/game/scenario/start.vko"
echo "start-up to the first frame, headless:    $(mean_start --headless) ms (mean of $runs)"
echo "start-up to the first frame, real window: $(mean_start) ms (mean of $runs)"

# Idle CPU: the process that runs vaskor.exe is the launcher's descendant
# whose command line names it.
cp "$objects/input.vko" "$work/game/scenario/start.vko"
"$repo/scripts/wine-run.sh" "$work/game/vaskor.exe" "$gamedir" --answer=no </dev/null >/dev/null 2>&1 &
game_pid=$!
sleep 3
engine=""
for p in "$game_pid" $(pgrep -P "$game_pid") $(pgrep -P "$game_pid" | xargs -r -n1 pgrep -P); do
  if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q 'vaskor.exe'; then engine="$p"; fi
done
[ -n "$engine" ] || { echo "idle CPU: the engine process was not found"; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$engine/stat"; }
hz="$(getconf CLK_TCK)"
c0="$(ticks)"
sleep 5
c1="$(ticks)"
echo "idle CPU while waiting for a click: $(awk -v d=$((c1 - c0)) -v hz="$hz" \
  'BEGIN { printf "%.2f", 100 * d / hz / 5 }') % of one core"
kill -9 "$engine" 2>/dev/null || true
