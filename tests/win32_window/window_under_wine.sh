#!/usr/bin/env bash
# The real game window under wine on a virtual X display:
#
#   window_under_wine.sh VASKOR_EXE NATIVE_VASKOR OBJECTS_DIR FIXTURES_DIR
#
# vaskor.exe starts a small game and shows its window with the menu bar; a
# click and a key sent with xdotool reach the script; F4 asks for full
# screen (the virtual display cannot switch: the game stays in window mode
# without a message) and back; the menu's quit command ends the game. The
# registry then holds the window position and "AbnormalTerminateFlg" 0. The
# native headless capture of the same game is found pixel for pixel in a
# screenshot of the window. A second start shows "既に起動中です"; a killed run leaves
# "AbnormalTerminateFlg" 1 and the next start asks the crash question. On a
# second display whose only mode is the game's size, F4 switches to full
# screen (the client covers the whole screen) and back.
set -euo pipefail
exe="$1" native="$2" objects="$3" fixtures="$4"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}"
work="$(mktemp -d /tmp/vk_win32_window_XXXXXX)"
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill -9 "$game_pid" 2>/dev/null || true; fi
  if [ -d "$work/prefix640" ]; then WINEPREFIX="$work/prefix640" wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "${xvfb640_pid:-}" ]; then kill "$xvfb640_pid" 2>/dev/null || true; fi
  if [ "${KEEP_WORK:-0}" != 1 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
# shellcheck source=wine_game.sh
source "$repo/tests/win32_window/wine_game.sh"
private_display
make_input_game "$exe" "$objects" "$fixtures"
forget_settings

# Starts the game in the background; $game_pid is the launcher's id.
start_game() {
  local transcript="$1"
  shift
  "$repo/scripts/wine-run.sh" "$work/game/vaskor.exe" "$(win_path "$work/game")" \
    "--transcript=$(win_path "$transcript")" "$@" >"$work/out.log" 2>&1 </dev/null &
  game_pid=$!
}
wait_game() {
  local rc=0
  for _ in $(seq 1 400); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$game_pid" 2>/dev/null; then fail "the game did not end"; fi
  wait "$game_pid" || rc=$?
  game_pid=""
  return "$rc"
}
wait_log() {
  for _ in $(seq 1 200); do
    grep -q -- "$1" "$work/game/debugout.log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the debug log never showed \"$1\""
}
# Opens the file menu of window WIN (Alt+F) and picks its quit item (X);
# the run's transcript is TRANSCRIPT. On a loaded machine a key can arrive
# while the window is still busy (after a display change) and be lost, so
# the keys are sent again, up to five times, until the game ends; Escape
# first closes a menu that a lost X left open.
quit_through_menu() {
  local attempt
  for attempt in 1 2 3 4 5; do
    xdotool windowfocus "$1" 2>/dev/null || true
    xdotool key alt+f
    sleep 0.5
    xdotool key x
    for _ in $(seq 1 40); do
      kill -0 "$game_pid" 2>/dev/null || return 0
      sleep 0.05
    done
    grep -q "終了してよろしいですか" "$2" 2>/dev/null && return 0
    echo "the quit keys were sent again (attempt $((attempt + 1)))" >&2
    xdotool key Escape
    sleep 0.3
  done
}
find_window() {
  local w=""
  for _ in $(seq 1 200); do
    w="$(xdotool search --name '^ShellTest$' 2>/dev/null | head -n1 || true)"
    [ -n "$w" ] && break
    sleep 0.05
  done
  [ -n "$w" ] || fail "no game window"
  echo "$w"
}

# --- 1. a run through the real window
start_game "$work/run1.txt" --answer=yes
win="$(find_window)"
wait_log "ready"
eval "$(xdotool getwindowgeometry --shell "$win")"
import -window root "$work/window.png"
# The menu bar: the rows under the caption are not the client's black.
menu_rgb="$(convert "$work/window.png" -crop 60x10+$((X + 8))+$((Y + 26)) -scale 1x1\! \
  -format '%[fx:int(255*r)]' info:)"
[ "$menu_rgb" -gt 128 ] || fail "no menu bar under the caption"
convert "$work/window.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/window_only.png"

xdotool windowfocus "$win" 2>/dev/null || true
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT - 60)) click 1
wait_log "input 1"
clicks_before="$(grep -c 'input 1' "$work/game/debugout.log")"
xdotool key Escape
wait_log "input 2"

xdotool key F4
sleep 0.5
xdotool key F4
sleep 1.7
xdotool key F4
sleep 0.5
if grep -q "box " "$work/run1.txt"; then fail "a failed display change showed a message"; fi

# Quit through the menu: the file menu (Alt+F), then its quit item (X);
# the quit question is answered yes.
quit_through_menu "$win" "$work/run1.txt"
rc=0
wait_game || rc=$?
[ "$rc" -eq 0 ] || fail "the menu's quit ended with $rc"
grep -q "box ShellTest | 終了してよろしいですか？ -> yes" "$work/run1.txt" || fail "no quit question"
[ "$(reg_value AbnormalTerminateFlg)" = "0" ] || fail "AbnormalTerminateFlg is not 0 after the quit"
[ -n "$(reg_value WinPosX)" ] || fail "no saved window position"
[ "$(reg_value WinStat)" = "0" ] || fail "WinStat is not 0 (the display cannot switch)"
[ "$clicks_before" -ge 1 ] || fail "the click did not reach the script"

# The same game headless, natively: the captured front buffer.
mkdir -p "$work/native/update" "$work/native/scenario"
cp "$fixtures/vaskor.env" "$work/native/update/"
cp "$objects/input.vko" "$work/native/scenario/start.vko"
VASKOR_SETTINGS_FILE="$work/native.reg" "$native" "$work/native" --headless --clock=virtual \
  --until=500 "--capture-final=$work/native.png" >/dev/null 2>&1 || true
[ -s "$work/native.png" ] || fail "no headless capture"
# The whole headless picture appears, pixel for pixel, inside the window.
found="$(compare -metric AE -subimage-search "$work/window_only.png" "$work/native.png" null: 2>&1 || true)"
case "$found" in
  "0 @ "*) ;;
  *) fail "the window does not show the headless capture exactly ($found)" ;;
esac

# --- 2. a second instance is refused
start_game "$work/first.txt" --answer=yes
find_window >/dev/null
first_pid="$game_pid"
"$repo/scripts/wine-run.sh" "$work/game/vaskor.exe" "$(win_path "$work/game")" \
  "--transcript=$(win_path "$work/second.txt")" --answer=ok >/dev/null 2>&1 </dev/null || true
grep -q "既に起動中です" "$work/second.txt" || fail "the second start did not say 既に起動中です"

# --- 3. a crash leaves the marker, the next start asks
game_pid="$first_pid"
for p in $(pgrep -P "$first_pid" || true); do kill -9 "$p" 2>/dev/null || true; done
kill -9 "$first_pid" 2>/dev/null || true
wait "$first_pid" 2>/dev/null || true
game_pid=""
"$repo/scripts/wine-run.sh" wineboot -e >/dev/null 2>&1 </dev/null || true
[ "$(reg_value AbnormalTerminateFlg)" = "1" ] || fail "a crash did not leave AbnormalTerminateFlg 1"
"$repo/scripts/wine-run.sh" "$work/game/vaskor.exe" "$(win_path "$work/game")" \
  "--transcript=$(win_path "$work/after_crash.txt")" --answer=no --until=300 \
  >/dev/null 2>&1 </dev/null || true
grep -q "box 異常終了の検出" "$work/after_crash.txt" || fail "no crash question after the crash"

# --- 4. full screen on a display of the game's own size
start_xvfb 640x480x24 xvfb640_pid
saved_display="$DISPLAY"
saved_prefix="$WINEPREFIX"
export DISPLAY="$started_display"
# Wine learns the display's modes once per server: a prefix of its own
# whose server starts on this display.
export WINEPREFIX="$work/prefix640"
"$repo/scripts/wine-run.sh" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
printf 'TITLEBAR ShellTest\nCLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n' >"$work/game/update/vaskor.env"
rm -f "$work/game/debugout.log"
start_game "$work/full.txt" --answer=yes
win="$(find_window)"
wait_log "ready"
sleep 0.3
xdotool windowfocus "$win" 2>/dev/null || true
xdotool mousemove --window "$win" 320 300 click 1
sleep 0.3
xdotool key F4
for _ in $(seq 1 100); do
  grep -q "screen full" "$work/full.txt" && break
  sleep 0.05
done
grep -q "screen full" "$work/full.txt" || fail "F4 did not switch to full screen"
sleep 0.5
import -window root "$work/full.png"
# The whole screen is the client area: the game's blue ground starts at the
# screen's corner, where window mode has its frame and caption.
corner="$(convert "$work/full.png" -format '%[pixel:p{2,2}]' info:)"
[ "$corner" = "srgb(51,102,153)" ] || fail "full screen does not start at the corner ($corner)"
sleep 1.2
xdotool key F4
for _ in $(seq 1 100); do
  grep -q "screen window" "$work/full.txt" && break
  sleep 0.05
done
grep -q "screen window" "$work/full.txt" || fail "F4 did not return to window mode"
quit_through_menu "$win" "$work/full.txt"
rc=0
wait_game || rc=$?
[ "$rc" -eq 0 ] || fail "the quit after full screen ended with $rc"
[ "$(reg_value WinStat)" = "0" ] || fail "WinStat is not 0 after leaving full screen"
wineserver -k >/dev/null 2>&1 || true
kill "$xvfb640_pid" 2>/dev/null || true
export DISPLAY="$saved_display" WINEPREFIX="$saved_prefix"

echo "the game window works under wine"
