# Pieces the wine tests of this folder share. Sourced after $repo (the
# repository) and $work (the test's folder) are set.

# Ends the test with MESSAGE and what the game left: the transcripts, the
# game's output and its debug log.
fail() {
  echo "FAIL: $*" >&2
  echo "--- transcripts" >&2
  cat "$work"/*.txt >&2 2>/dev/null || true
  echo "--- output" >&2
  cat "$work/out.log" >&2 2>/dev/null || true
  echo "--- debug log" >&2
  cat "$work/game/debugout.log" >&2 2>/dev/null || true
  exit 1
}

# Starts a virtual X server with screen GEOMETRY (WxHxDEPTH); the server's
# id goes into the variable PID_VAR (set at once, so a clean-up can stop it
# whatever follows), the display's name into $started_display.
start_xvfb() {
  local geometry="$1" pid_var="$2" display_file="$work/display_$1"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  printf -v "$pid_var" '%s' "$!"
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  [ -s "$display_file" ] || fail "Xvfb ($geometry) did not start"
  started_display=":$(head -n1 "$display_file")"
}

# A private display unless one is given; its server's id in $xvfb_pid.
private_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  start_xvfb 1024x768x24 xvfb_pid
  export DISPLAY="$started_display"
}

# The game in $work/game: the env file, the "input" fixture as the start
# object and the program itself.
make_input_game() {
  local exe="$1" objects="$2" fixtures="$3"
  mkdir -p "$work/game/update" "$work/game/scenario"
  cp "$fixtures/vaskor.env" "$work/game/update/"
  cp "$objects/input.vko" "$work/game/scenario/start.vko"
  cp "$exe" "$work/game/vaskor.exe"
}

# The Windows form of a host path (wine's drive Z:).
win_path() { echo "Z:${1//\//\\}"; }

# The game's registry key: emptied before a test, read value by value.
key='HKCU\Software\VASKOR_SYSTEM\VASKOR_RUNTIME'
forget_settings() {
  "$repo/scripts/wine-run.sh" reg delete "$key" /f >/dev/null 2>&1 </dev/null || true
}
reg_value() {
  "$repo/scripts/wine-run.sh" reg query "$key" /v "$1" </dev/null 2>/dev/null |
    tr -d '\r' | awk -v n="$1" '$1 == n { print $3 }'
}
