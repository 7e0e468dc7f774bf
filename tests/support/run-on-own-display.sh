#!/bin/sh
# Runs a window test binary (or one case of it) on an X server of its own: Xvfb, one screen of
# 1280x1024 at 24 bits. The server picks a free display number itself (-displayfd), so that any
# number of window tests can run at once, where xvfb-run -a would race another run for the
# same number.
#
# usage: run-on-own-display.sh <program> [arguments...]
set -u

dir=$(mktemp -d "${TMPDIR:-/tmp}/kx905-display-XXXXXX") || exit 1
mkfifo "$dir/display" || exit 1
# The server writes nowhere but its log: a server left behind must not hold the pipe that the
# test runner reads to its end.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
if ! read -r display <"$dir/display"; then
  echo "run-on-own-display.sh: Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  rm -rf "$dir"
  exit 1
fi

# The test runs in the background so that a signal (a runner stopping the test on its time-out)
# is acted on at once: the test and the server go together.
child=
trap 'kill $child "$server" 2>/dev/null; rm -rf "$dir"; exit 124' HUP INT TERM
# GTK's accessibility bridge and a Wayland session have no place on this server. GTK and
# fontconfig keep caches for the life of the process; they are not our leaks.
DISPLAY=":$display" NO_AT_BRIDGE=1 GDK_BACKEND=x11 ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$@" &
child=$!
wait "$child"
status=$?

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
