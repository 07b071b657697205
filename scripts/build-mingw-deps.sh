#!/usr/bin/env bash
# Builds the static mingw (i686) libraries that Debian does not package:
# libpng, libogg and libvorbis, from the Debian source packages, with the
# project's toolchain file.
#
#   scripts/build-mingw-deps.sh BUILD_DIR
#
# Sources go to BUILD_DIR/mingw-src, the result to BUILD_DIR/mingw-deps
# (include/, lib/, lib/cmake/). Does nothing when the result is complete.
# zlib comes from the libz-mingw-w64-dev package and is linked statically.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi

REPO="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$1"
BUILD_DIR="$(cd "$1" && pwd)"
SRC="$BUILD_DIR/mingw-src"
DEPS="$BUILD_DIR/mingw-deps"
TOOLCHAIN="$REPO/cmake/toolchain-i686-mingw.cmake"
STAMP="$DEPS/.complete"
# Bump when the set of libraries or their options change.
STAMP_TEXT="png ogg vorbis v1"
JOBS="$(nproc 2>/dev/null || echo 2)"
MINGW_ZLIB=/usr/i686-w64-mingw32/lib/libz.a
MINGW_ZLIB_INC=/usr/i686-w64-mingw32/include

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
  exit 0
fi

if [ ! -f "$MINGW_ZLIB" ]; then
  echo "build-mingw-deps: $MINGW_ZLIB missing (install libz-mingw-w64-dev)" >&2
  exit 1
fi

mkdir -p "$SRC" "$DEPS"

# fetch PACKAGE/bookworm: unpacks the Debian source once; prints its folder.
fetch() {
  local pkg="$1" name="${1%%/*}" dir
  dir="$(find "$SRC" -maxdepth 1 -type d -name "${name}-*" | head -n1)"
  if [ -z "$dir" ]; then
    (cd "$SRC" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
      echo "build-mingw-deps: 'apt-get source $pkg' failed (deb-src lines missing? run scripts/setup.sh)" >&2
      exit 1
    }
    dir="$(find "$SRC" -maxdepth 1 -type d -name "${name}-*" | head -n1)"
  fi
  [ -n "$dir" ] || { echo "build-mingw-deps: no source folder for $pkg" >&2; exit 1; }
  echo "$dir"
}

# build NAME SOURCE_DIR CMAKE_ARGS...: configure, build and install static.
build() {
  local name="$1" src="$2"
  shift 2
  local bdir="$SRC/build-$name"
  rm -rf "$bdir"
  cmake -S "$src" -B "$bdir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DCMAKE_FIND_ROOT_PATH="$DEPS" \
    -DCMAKE_PREFIX_PATH="$DEPS" \
    -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    "$@" >"$bdir.log" 2>&1 ||
    { echo "build-mingw-deps: configuring $name failed, see $bdir.log" >&2; exit 1; }
  cmake --build "$bdir" -j "$JOBS" >>"$bdir.log" 2>&1 ||
    { echo "build-mingw-deps: building $name failed, see $bdir.log" >&2; exit 1; }
  cmake --install "$bdir" >>"$bdir.log" 2>&1 ||
    { echo "build-mingw-deps: installing $name failed, see $bdir.log" >&2; exit 1; }
}

echo "build-mingw-deps: building libogg, libvorbis, libpng into $DEPS"
rm -f "$STAMP"

OGG_SRC="$(fetch libogg/bookworm)"
build ogg "$OGG_SRC" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF

VORBIS_SRC="$(fetch libvorbis/bookworm)"
build vorbis "$VORBIS_SRC" -DBUILD_TESTING=OFF

PNG_SRC="$(fetch libpng1.6/bookworm)"
build png "$PNG_SRC" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON \
  -DSKIP_INSTALL_FILES=ON \
  -DZLIB_LIBRARY="$MINGW_ZLIB" -DZLIB_INCLUDE_DIR="$MINGW_ZLIB_INC"

for lib in libpng.a libogg.a libvorbis.a libvorbisfile.a; do
  if [ ! -f "$DEPS/lib/$lib" ]; then
    echo "build-mingw-deps: $DEPS/lib/$lib was not produced" >&2
    exit 1
  fi
done
echo "$STAMP_TEXT" >"$STAMP"
echo "build-mingw-deps: done"
