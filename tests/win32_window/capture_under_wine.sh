#!/usr/bin/env bash
# The menu's screen capture under wine with the real save dialog:
#
#   capture_under_wine.sh VASKOR_EXE OBJECTS_DIR FIXTURES_DIR
#
# F5 opens the system's save dialog and the --answer list answers it (a hook
# types the path and presses the button). The chosen file then holds the
# screen as a BMP file, byte for byte, and "CapFolder" its folder. Choosing
# the same file again answers the dialog's replace question and writes it
# anew; a cancelled dialog writes nothing; ok saves under the offered name in
# "CapFolder".
set -euo pipefail
exe="$1" objects="$2" fixtures="$3"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "$exe")/.." && pwd)/wineprefix}"
work="$(mktemp -d /tmp/vk_win32_capture_XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ "${KEEP_WORK:-0}" != 1 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
# shellcheck source=wine_game.sh
source "$repo/tests/win32_window/wine_game.sh"
# Dialogs need a display.
private_display
# The "input" fixture draws a 320 x 240 screen: a ground of 0x00996633 and a
# box of 0x0000CC00 at (100, 80), 120 x 80.
make_input_game "$exe" "$objects" "$fixtures"
mkdir -p "$work/shots"
forget_settings
printf '500 key F5\n' >"$work/f5.txt"

# One run that presses F5 once; the dialog takes `answer`. A dialog or a
# question left open would wait for ever: the run is given a minute.
capture() {
  local transcript="$1" answer="$2" rc=0
  timeout 60 "$repo/scripts/wine-run.sh" "$work/game/vaskor.exe" "$(win_path "$work/game")" \
    "--transcript=$(win_path "$transcript")" "--input=$(win_path "$work/f5.txt")" \
    "--answer=$answer" --until=1500 >"$work/out.log" 2>&1 </dev/null || rc=$?
  [ "$rc" -ne 124 ] || fail "the run with --answer=$answer did not end (a dialog left open?)"
}

expected_bmp() {
  python3 - "$1" <<'EOF'
import struct, sys
w, h = 320, 240
rows = []
for y in reversed(range(h)):
    row = bytearray()
    for x in range(w):
        box = 100 <= x < 220 and 80 <= y < 160
        row += bytes((0x00, 0xCC, 0x00)) if box else bytes((0x99, 0x66, 0x33))
    rows.append(bytes(row))
image = b"".join(rows)
header = b"BM" + struct.pack("<IHHI", len(image) + 56, 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, 0, 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + info + image + b"\0\0")
EOF
}
expected_bmp "$work/expected.bmp"

# --- 1. a new file
shot="$work/shots/one.bmp"
capture "$work/first.txt" "file:$(win_path "$shot")"
grep -q "filedialog save | 画面の保存(キャプチャ) | .*savedata | ShellTest(.*).bmp -> " \
  "$work/first.txt" || fail "no save dialog in the transcript"
[ -f "$shot" ] || fail "the chosen file was not written"
cmp -s "$shot" "$work/expected.bmp" || fail "the file is not the screen's BMP"
folder="$(reg_value CapFolder)"
[ "$folder" = "$(win_path "$work/shots")" ] || fail "CapFolder is \"$folder\""

# --- 2. the same file again: the replace question is answered yes
printf 'old' >"$shot"
capture "$work/again.txt" "file:$(win_path "$shot")"
cmp -s "$shot" "$work/expected.bmp" || fail "the existing file was not replaced"

# --- 3. cancel: nothing written, CapFolder kept; the dialog opened there
rm -f "$shot"
capture "$work/cancel.txt" "cancel"
grep -q -- "-> cancel" "$work/cancel.txt" || fail "the cancel is not in the transcript"
grep -qF "| $(win_path "$work/shots") |" "$work/cancel.txt" || fail "the dialog did not open in CapFolder"
[ ! -e "$shot" ] || fail "a cancelled dialog wrote the file"
[ "$(reg_value CapFolder)" = "$(win_path "$work/shots")" ] || fail "a cancel changed CapFolder"
# --- 4. ok: the offered name in CapFolder
capture "$work/offered.txt" "ok"
offered="$(ls "$work/shots"/ShellTest*.bmp 2>/dev/null | head -n1 || true)"
[ -n "$offered" ] || fail "ok did not save under the offered name in CapFolder"
cmp -s "$offered" "$work/expected.bmp" || fail "the file under the offered name is not the screen's BMP"
echo "capture under wine: ok"
