#!/usr/bin/env bash
# Sets a Debian 12 machine up for KX905 Flashdesk and builds it, then starts the tool
# ("./setup.sh run") or runs every test through CTest ("./setup.sh test").
#
# "run" installs and builds only what the program and libFerrolink.so need, so that the window
# comes up soon. "test" installs and builds everything: the tests, the benchmarks, the Windows
# DLL and the sanitizer build.
#
# Run it as root on a fresh machine: it installs the packages that are missing first. As another
# user it installs nothing: when packages are missing it names them, with the command that
# installs them, and stops before building.
set -euo pipefail

mode=${1:-run}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

cd "$(dirname "$(readlink -f "$0")")"

# Building and running KX905 and libFerrolink.so; xxHash checks a download's bytes at its end.
packages=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev libgtk-3-dev libusb-dev libxxhash-dev fonts-dejavu-core
)
if [ "$mode" = test ]; then
  # GoogleTest; Xlib, an X server and ImageMagick for the window tests; the Windows cross
  # compiler; ffmpeg, the ADPCM benchmark's yardstick; locales for a double-byte code page.
  packages+=(
    libgtest-dev libgmock-dev libx11-dev xvfb xauth imagemagick
    g++-mingw-w64-i686 binutils-mingw-w64-i686
    ffmpeg locales
  )
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    # CMake would only stop at the first of them, with a message that names no package.
    echo "setup.sh: these packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run setup.sh again:" >&2
    echo "  apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ "$mode" = test ]; then
  # The test of multibyte path handling needs a double-byte code page; without one it skips.
  has_sjis() { locale -a 2>/dev/null | grep -i '^ja_JP\.sjis$' >/dev/null; }
  if ! has_sjis && [ "$(id -u)" = 0 ]; then
    localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS --no-warnings=ascii || true
  fi
  if ! has_sjis; then
    echo "setup.sh: there is no ja_JP.SJIS locale (as root: localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS)," \
         "so FindLastChar.SkipsTrailBytesOfMultibyteCharacters of common_test will skip" >&2
  fi
fi

jobs=$(nproc)

configure() {  # configure <folder> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

if [ "$mode" = run ]; then
  configure build -DKX905_BUILD_TESTS=OFF -DKX905_BUILD_BENCH=OFF -DKX905_BUILD_WIN32=OFF
  cmake --build build -j "$jobs" --target KX905 Ferrolink
  exec build/bin/KX905
fi

configure build -DKX905_WERROR=ON -DKX905_BUILD_TESTS=ON -DKX905_BUILD_BENCH=ON -DKX905_BUILD_WIN32=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (the Windows
# DLL, which they cannot instrument, was checked by the first build).
configure build-asan -DKX905_WERROR=ON -DKX905_SANITIZE=ON -DKX905_BUILD_TESTS=ON \
  -DKX905_BUILD_BENCH=OFF -DKX905_BUILD_WIN32=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
