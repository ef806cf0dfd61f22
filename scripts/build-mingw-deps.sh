#!/usr/bin/env bash
# Builds static MinGW-w64 libraries that Debian does not package for Windows (libpng, libjpeg,
# libusb) from Debian's own source packages, and installs them with pkg-config files into
#   <build folder>/mingw-deps/prefix
# Usage: scripts/build-mingw-deps.sh [build folder]   (default: build-win)
# Source packages are fetched through a private apt configuration whose source entries are
# derived from this machine's own apt sources; the system's apt configuration is not touched.
# A library that is already installed in the prefix is not built again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build-win}")"
DEPS="$BUILD/mingw-deps"
PREFIX="$DEPS/prefix"
TRIPLE=x86_64-w64-mingw32
JOBS="${TANDREL_JOBS:-2}"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$DEPS/src"

# ---------------------------------------------------------------------------------------------
# Private apt folder with deb-src entries made from the machine's enabled deb entries.
APTDIR="$DEPS/apt"
setup_apt() {
    mkdir -p "$APTDIR/sources.list.d" "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
    : > "$APTDIR/sources.list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$APTDIR/sources.list"
    fi
    rm -f "$APTDIR/sources.list.d/"*
    for f in /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$APTDIR/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed 's/^Types:.*$/Types: deb-src/' "$f" > "$APTDIR/sources.list.d/$(basename "$f")"
    done
    cat > "$APTDIR/apt.conf" <<CONF
Dir::Etc::SourceList "$APTDIR/sources.list";
Dir::Etc::SourceParts "$APTDIR/sources.list.d";
Dir::State::Lists "$APTDIR/lists";
Dir::Cache "$APTDIR/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "$(id -un)";
CONF
    export APT_CONFIG="$APTDIR/apt.conf"
    if [ ! -f "$APTDIR/updated" ]; then
        apt-get -q update
        touch "$APTDIR/updated"
    fi
}

# Fetches and unpacks a source package into $DEPS/src; prints the unpacked folder.
fetch_source() {
    local pkg="$1" dir
    dir="$(find "$DEPS/src/$pkg" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)"
    if [ -z "$dir" ]; then
        # An update suite's mirror may lack the newest source; the release suite's version is
        # then taken.
        local codename; codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
        for wanted in "$pkg" ${codename:+"$pkg/$codename"}; do
            rm -rf "$DEPS/src/$pkg"
            mkdir -p "$DEPS/src/$pkg"
            if (cd "$DEPS/src/$pkg" && apt-get -q source "$wanted" >&2); then break; fi
        done
        dir="$(find "$DEPS/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    fi
    if [ -z "$dir" ]; then
        echo "Could not fetch the source package $pkg" >&2
        return 1
    fi
    echo "$dir"
}

cmake_cross() {
    cmake -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$PREFIX" -DTANDREL_MINGW_DEPS="$PREFIX" "$@"
}

# ---------------------------------------------------------------------------------------------
# zlib: Debian's MinGW build, copied as a static library only, so that linking never picks the DLL.
build_zlib() {
    [ -f "$PREFIX/lib/libz.a" ] && return 0
    cp /usr/$TRIPLE/lib/libz.a "$PREFIX/lib/"
    cp /usr/$TRIPLE/include/zlib.h /usr/$TRIPLE/include/zconf.h "$PREFIX/include/"
    cat > "$PREFIX/lib/pkgconfig/zlib.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
}

# An image codec: its static library built with CMake from a Debian source package, installed
# into the prefix with its headers and a pkg-config file. Settings as name=value arguments, then
# "--" and the CMake options:
#   name         the pkg-config name (the library counts as installed once its file exists)
#   description  the pkg-config description
#   package      the source package
#   target       the CMake target of the static library
#   built        the library's file in the build folder (may be a pattern); library: its name
#                in the prefix's lib
#   headers      header files, each "src/<path>" or "build/<path>"
#   includes     the folders below the prefix that receive the headers; the first is the
#                pkg-config include folder
#   version      "<src or build>/<file>:<sed script>" that prints the version
#   libs         the pkg-config Libs after -L; requires: its Requires.private (optional)
#   fixup        a function run on the installed files before the pkg-config file is written
#                (optional)
build_codec() {
    local name description package target built library headers includes version libs requires="" fixup=""
    while [ "$1" != "--" ]; do local "$1"; shift; done
    shift
    [ -f "$PREFIX/lib/pkgconfig/$name.pc" ] && return 0
    local src; src="$(fetch_source "$package")" || exit 1
    local build="$DEPS/build-${name#lib}"
    rm -rf "$build"
    cmake_cross -S "$src" -B "$build" "$@"
    cmake --build "$build" -j"$JOBS" --target "$target"
    # Installing everything would also build the command-line tools; install the library by hand.
    # shellcheck disable=SC2086 # `built` may be a pattern
    cp "$build/"$built "$PREFIX/lib/$library"
    local folder header
    for folder in $includes; do
        mkdir -p "$PREFIX/$folder"
        for header in $headers; do
            case "$header" in
                src/*) cp "$src/${header#src/}" "$PREFIX/$folder/" ;;
                build/*) cp "$build/${header#build/}" "$PREFIX/$folder/" ;;
            esac
        done
    done
    [ -z "$fixup" ] || "$fixup"
    local from="${version%%:*}" file
    case "$from" in
        src/*) file="$src/${from#src/}" ;;
        build/*) file="$build/${from#build/}" ;;
    esac
    local number; number="$(sed -n "${version#*:}" "$file")"
    {
        echo "prefix=$PREFIX"
        echo "libdir=\${prefix}/lib"
        echo "includedir=\${prefix}/${includes%% *}"
        echo "Name: $name"
        echo "Description: $description"
        echo "Version: ${number:-0}"
        [ -z "$requires" ] || echo "Requires.private: $requires"
        echo "Libs: -L\${libdir} $libs"
        echo "Cflags: -I\${includedir}"
    } > "$PREFIX/lib/pkgconfig/$name.pc"
}

# JUCE includes the JPEG headers inside a namespace of its own, after the Windows headers have
# defined the global `boolean`; the typedef must then exist inside that namespace too.
patch_jpeg_config() {
    sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* made also after rpcndr.h: JUCE needs it in its own namespace */|' "$PREFIX/include/jconfig.h"
    grep -q '^#if 1 /\* made also after rpcndr.h' "$PREFIX/include/jconfig.h"
}

build_jpeg() {
    # JUCE's JPEG loader includes the library's internal header (jpegint.h) too.
    build_codec name=libjpeg description="JPEG image codec (static MinGW build)" package=libjpeg-turbo \
        target=jpeg-static built=libjpeg.a library=libjpeg.a \
        headers="src/jpeglib.h src/jmorecfg.h src/jerror.h build/jconfig.h src/jpegint.h" includes=include \
        version='build/jconfig.h:s/^#define LIBJPEG_TURBO_VERSION[[:space:]][[:space:]]*//p' libs=-ljpeg fixup=patch_jpeg_config -- \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
}

build_png() {
    build_codec name=libpng description="PNG image codec (static MinGW build)" package=libpng1.6 \
        target=png_static built='libpng16*.a' library=libpng16.a \
        headers="src/png.h src/pngconf.h build/pnglibconf.h" includes="include/libpng16 include" \
        version='src/png.h:s/^#define PNG_LIBPNG_VER_STRING[[:space:]]*"\(.*\)"/\1/p' libs="-lpng16 -lz" requires=zlib -- \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include" \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_FILES=OFF
}

build_usb() {
    [ -f "$PREFIX/lib/pkgconfig/libusb-1.0.pc" ] && return 0
    local src; src="$(fetch_source libusb-1.0)" || exit 1
    rm -rf "$DEPS/build-usb"
    mkdir -p "$DEPS/build-usb"
    if [ ! -x "$src/configure" ]; then (cd "$src" && autoreconf -fi); fi
    (cd "$DEPS/build-usb" && "$src/configure" --host=$TRIPLE --prefix="$PREFIX" \
        --disable-shared --enable-static --disable-udev --disable-examples-build --disable-tests-build \
        CC=$TRIPLE-gcc-posix >/dev/null)
    make -C "$DEPS/build-usb" -j"$JOBS" install >/dev/null
}

setup_apt
build_zlib
build_jpeg
build_png
build_usb
echo "MinGW libraries in $PREFIX"
