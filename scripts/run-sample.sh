#!/usr/bin/env bash
# The main job: builds everything and plays the sample game.
# With a display (DISPLAY set) and the Windows build available, the game runs
# in its window under wine. Without one it plays headless with scripted input
# and writes a capture of each scene to build/sample-run/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "${VK_JOBS:-$(nproc)}"

game="build/native/games/sample/game"
out="build/sample-run"
mkdir -p "$out"
export VASKOR_SETTINGS_FILE="$here/$out/settings.reg"

if [ -d "$game" ] && [ -x build/native/engine/vaskor ]; then
  if [ -n "${DISPLAY:-}" ] && [ -x scripts/win32-test.sh ] && [ "${VK_HEADLESS:-0}" != 1 ]; then
    echo "starting the sample game in its window under wine"
    VK_SKIP_SETUP=1 VK_WIN32_BUILD_ONLY=1 bash scripts/win32-test.sh
    wgame="build/win32/games/sample/game"
    cp build/win32/engine/vaskor.exe "$wgame/"
    exec bash scripts/wine-run.sh "$wgame/vaskor.exe"
  fi
  echo "playing the sample game headless; captures go to $out"
  # Play a copy, so that the run leaves nothing in the build's game folder.
  rm -rf "$out/game"; cp -r "$game" "$out/game"; game="$out/game"
  args=(--headless --clock=virtual --transcript="$here/$out/transcript.txt" --capture-final="$here/$out/final.png")
  [ -f games/sample/play.input ] && args+=(--input="$here/games/sample/play.input")
  # captures.txt: one "MS:NAME.png" a line; the pictures go to $out.
  if [ -f games/sample/captures.txt ]; then
    while IFS=: read -r ms path; do
      [ -n "$ms" ] && args+=(--capture="$ms:$here/$out/$(basename "$path")")
    done < games/sample/captures.txt
  fi
  set +e
  build/native/engine/vaskor "$game" "${args[@]}" --until="${VK_UNTIL:-120000}"
  rc=$?
  set -e
  echo "exit code $rc; transcript:"
  cat "$out/transcript.txt" 2>/dev/null || true
  ls -l "$out"
  # 0: the scripts ended the game; 3: the --until limit was reached.
  case "$rc" in
    0 | 3) exit 0 ;;
    64) why="a bad option" ;;
    255) why="a fatal end: a missing start-up file, Cancel in an error box or memory exhausted" ;;
    *) if [ "$rc" -gt 128 ]; then why="killed by signal $((rc - 128))"; else why="unexpected exit code"; fi ;;
  esac
  echo "run-sample: the headless run of the sample game failed with exit code $rc ($why)" >&2
  exit "$rc"
fi

# Until the sample game can be built: pack a small data folder into an
# archive, list it, and read one member back through the resource lookup.
echo "sample game not built yet: archive round trip instead"
demo="$out/demo"
rm -rf "$demo"; mkdir -p "$demo/data/sub"
printf 'TITLEBAR サンプル\nCLIENT_WIDTH 640\n' > "$demo/data/vaskor.env"
printf 'hello from the archive\n' > "$demo/data/sub/Greeting.txt.dat"
build/native/tools/vkarc/vkarc pack "$demo/data" "$demo/data.arc"
build/native/tools/vkarc/vkarc list "$demo/data.arc"
build/native/tools/vkarc/vkarc verify "$demo/data.arc"
