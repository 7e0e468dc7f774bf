#!/usr/bin/env bash
# Sets a Debian 12 machine up for KX905 Flashdesk, builds it, then starts the tool
# ("./setup.sh run") or runs every test through CTest ("./setup.sh test").
# Run it as root on a fresh machine: it installs the packages first. As another user it
# skips the installation and expects the packages to be there.
set -euo pipefail

mode=${1:-run}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

cd "$(dirname "$(readlink -f "$0")")"

packages=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev libgtk-3-dev libx11-dev libusb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  xvfb xauth imagemagick fonts-dejavu-core
  sox ffmpeg locales
)

if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${packages[@]}" >/dev/null
  # The tests of multibyte path handling need a double-byte code page.
  locale -a | grep -qi '^ja_JP\.sjis$' || localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS --no-warnings=ascii || true
fi

jobs=$(nproc)

build() {  # build <folder> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

if [ "$mode" = run ]; then
  build build
  exec build/bin/KX905
fi

build build -DKX905_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (the Windows
# DLL, which they cannot instrument, was checked by the first build).
build build-asan -DKX905_WERROR=ON -DKX905_SANITIZE=ON -DKX905_BUILD_BENCH=OFF -DKX905_BUILD_WIN32=OFF
ctest --test-dir build-asan --output-on-failure -j "$jobs"
