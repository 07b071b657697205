#!/usr/bin/env bash
# Runs one Windows program under wine the way the tests need it:
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# - a private prefix: $WINEPREFIX, default <repo>/build/win32/wineprefix
#   (never ~/.wine);
# - the Japanese locale, so that the A functions and the console use code
#   page 932;
# - on first use the prefix is created and set up: no window manager
#   decorations from X (Managed="N", else closing a window waits about 2 s
#   under Xvfb) and no crash dialog (ShowCrashDialog=0, else a crash hangs);
#   the Japanese faces games name by their Windows names are replaced by the
#   installed IPA fonts; creation is serialised with flock, so many tests may
#   start at once;
# - wine's own diagnostics off (WINEDEBUG=-all unless set).
# The program's exit code is passed on.
#
# Before running ctest on the Windows build, keep one wineserver alive and
# warm the prefix, else wine's helper processes inherit ctest's output pipe
# and every test waits for them:
#
#   WINEPREFIX=... wineserver -p
#   scripts/wine-run.sh cmd /c exit 0
#   ctest ...
#   WINEPREFIX=... wineserver -k
#
# scripts/win32-test.sh does all of this.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$REPO/build/win32/wineprefix}"
export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts while the prefix is created.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

READY="$WINEPREFIX/.vaskor-ready"
# Bumped when the set-up below changes; older prefixes are set up again.
SETUP_VERSION=2

# The Japanese faces the games ask for by their Windows names, drawn with the
# installed IPA fonts (as the headless backend does).
FONT_REPLACEMENTS=(
  "ＭＳ ゴシック=IPAGothic" "ＭＳ 明朝=IPAMincho" "ＭＳ Ｐゴシック=IPAPGothic"
  "ＭＳ Ｐ明朝=IPAPMincho" "MS Gothic=IPAGothic"
  "MS Mincho=IPAMincho" "MS PGothic=IPAPGothic" "MS PMincho=IPAPMincho"
  "MS UI Gothic=IPAPGothic"
)

# Wine's helper processes outlive these commands: they must not inherit the
# lock (fd 9) or any output pipe, so each command closes them.
reg_add() {
  wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 </dev/null 9>&-
}

set_up_prefix() {
  # A new prefix is a 32-bit one: the programs are i686.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    export WINEARCH=win32
    wineboot --init >/dev/null 2>&1 </dev/null 9>&- || true
  fi
  local ok=1 entry
  reg_add 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N || ok=0
  reg_add 'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0 || ok=0
  for entry in "${FONT_REPLACEMENTS[@]}"; do
    reg_add 'HKCU\Software\Wine\Fonts\Replacements' "${entry%%=*}" REG_SZ "${entry#*=}" || ok=0
  done
  if [ "$ok" -ne 1 ]; then
    echo "wine-run: setting up the prefix $WINEPREFIX failed" >&2
    exit 1
  fi
  echo "$SETUP_VERSION" >"$READY"
}

ready() { [ -f "$READY" ] && [ "$(cat "$READY" 2>/dev/null)" = "$SETUP_VERSION" ]; }

if ! ready; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    # Another runner may have finished the set-up while this one waited.
    if ! ready; then
      set_up_prefix
    fi
  ) 9>"$WINEPREFIX.lock"
fi

if [ $# -eq 0 ]; then
  exit 0
fi
exec wine "$@"
