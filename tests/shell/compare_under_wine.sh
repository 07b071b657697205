#!/usr/bin/env bash
# Runs the general built-ins game natively and as vaskor.exe under wine and
# compares the debug logs (without time stamps) and the transcripts.
#
#   compare_under_wine.sh NATIVE_VASKOR WIN32_VASKOR_EXE OBJECTS_DIR FIXTURES_DIR
set -euo pipefail
native="$1" exe="$2" objects="$3" fixtures="$4"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d /tmp/vk_wine_compare_XXXXXX)"
trap 'rm -rf "$work"' EXIT
answers='--answer=retry,retry,retry,retry,yes,cancel,ok,ok'
for side in native wine; do
  mkdir -p "$work/$side/update" "$work/$side/scenario" "$work/$side/data"
  cp "$fixtures/vaskor.env" "$work/$side/update/"
  cp "$fixtures/table.dat" "$work/$side/data/"
  cp "$objects/general.vko" "$work/$side/scenario/start.vko"
done
# The virtual X server cannot switch display modes: neither can the native run.
VASKOR_DISPLAY_CHANGE=fail VASKOR_SETTINGS_FILE="$work/settings.reg" "$native" "$work/native" --clock=virtual "$answers" \
  "--transcript=$work/native.txt" 2>/dev/null
rc=0
"$repo/scripts/wine-run.sh" "$exe" "Z:${work//\//\\}\\wine" --headless --clock=virtual "$answers" \
  "--transcript=Z:${work//\//\\}\\wine.txt" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "vaskor.exe under wine ended with $rc"
  exit 1
fi
status=0
diff <(cut -c13- "$work/native/debugout.log") <(cut -c13- "$work/wine/debugout.log") || status=1
diff "$work/native.txt" "$work/wine.txt" || status=1
[ $status -eq 0 ] && echo "same debug log and transcript natively and under wine"
exit $status
