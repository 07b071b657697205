#!/usr/bin/env bash
# The vkarc and vkhash programs on this machine: UTF-8 names on the command
# line and on disk, list, verify, extract, and the exit codes of failures.
#   archive_cli_test.sh VKARC VKHASH
set -euo pipefail
vkarc="$1"
vkhash="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/src/sub" "$work/src/debuginfo" "$work/out"
printf 'kana' > "$work/src/sub/ウイ.png"
printf 'hello' > "$work/src/Data.PNG"
printf 'skip' > "$work/src/notes.txt"
printf 'skip' > "$work/src/debuginfo/x.bin"

"$vkarc" pack "$work/src" "$work/データ.arc" || fail "pack"
list="$("$vkarc" list "$work/データ.arc")"
echo "$list" | grep -q '^156641EE .* ウイ.png$' || fail "katakana member: $list"
echo "$list" | grep -q ' Data.PNG$' || fail "data member: $list"
[ "$(echo "$list" | wc -l)" = 2 ] || fail "skipped files were packed: $list"
"$vkarc" verify "$work/データ.arc" | grep -q 'ok, 2 members' || fail "verify"
"$vkarc" extract "$work/データ.arc" "$work/out" || fail "extract"
[ "$(cat "$work/out/ウイ.png")" = kana ] || fail "extracted bytes"

cp "$work/データ.arc" "$work/bad.arc"
printf 'x' >> "$work/bad.arc"
if "$vkarc" verify "$work/bad.arc" 2>"$work/err"; then fail "verify passed a corrupt archive"; fi
grep -q 'end offset' "$work/err" || fail "corrupt message: $(cat "$work/err")"

mkdir -p "$work/dup/a" "$work/dup/b"
printf 1 > "$work/dup/a/same.png"
printf 2 > "$work/dup/b/SAME.png"
if "$vkarc" pack "$work/dup" "$work/dup.arc" 2>"$work/err"; then fail "duplicates packed"; fi
grep -q 'duplicate name' "$work/err" || fail "duplicate message: $(cat "$work/err")"
[ ! -e "$work/dup.arc" ] || fail "a refused pack left an archive"

if "$vkarc" frobnicate 2>/dev/null; then fail "unknown command accepted"; fi

hashes="$("$vkhash" ウイ.png data/Foo.vks)"
echo "$hashes" | grep -q 'member 156641EE' || fail "member hash: $hashes"
echo "$hashes" | grep -q 'object .* FOO.VKO' || fail "object key: $hashes"
echo "archive tools: ok"
