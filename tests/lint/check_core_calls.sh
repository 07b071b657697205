#!/usr/bin/env bash
# The core (common/, engine/, setup/) reaches the operating system only
# through platform/platform.h. This check fails on direct use of the C file
# API, process control, POSIX or Win32 headers in core sources. <cstdio>
# and <cstdlib> are allowed for formatting into memory (snprintf) and
# arithmetic; their file and process calls are caught by the call pattern.
set -u
root="${1:-$(dirname "$0")/../..}"
cd "$root" || exit 2
pattern='(^|[^A-Za-z0-9_:.>]|[^A-Za-z0-9_]std::|^std::|[^A-Za-z0-9_:]::)(fopen|fdopen|freopen|fread|fwrite|fclose|fseek|ftell|fgets|fputs|fprintf|popen|system|_wfopen|CreateFile[AW]?|ShellExecute[A-Za-z]*|opendir|readdir|chdir|getcwd|unlink|rmdir|mkdir|stat|fstat|remove|rename|exit|_exit|abort|getenv|time|clock|sleep|usleep|rand|srand|malloc|calloc|realloc|free)[[:space:]]*\('
headers='#[[:space:]]*include[[:space:]]*<(windows\.h|winbase\.h|unistd\.h|dirent\.h|fcntl\.h|sys/[a-z_]+\.h|pthread\.h|fstream|filesystem|iostream|ctime|time\.h|thread|chrono)>'
status=0
files=$(find common engine setup -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) 2>/dev/null)
# The allocation wrappers are the one place that calls the C allocator.
allowed='^common/checked_alloc\.cpp$'
for f in $files; do
  if printf '%s\n' "$f" | grep -qE "$allowed"; then continue; fi
  # Comments and string literals are not calls.
  body=$(sed -e 's://.*$::' -e 's/"\([^"\\]\|\\.\)*"/""/g' "$f")
  if hits=$(printf '%s\n' "$body" | grep -nE "$pattern"); then
    echo "$f: calls outside the platform layer:"; echo "$hits" | head -5; status=1
  fi
  if hits=$(grep -nE "$headers" "$f"); then
    echo "$f: includes a system header reserved to the platform layer:"; echo "$hits" | head -5; status=1
  fi
done
[ $status -eq 0 ] && echo "core sources use only the platform layer"
exit $status
