#!/bin/sh
# Runs a test program on an X server of its own. Xvfb chooses a free display
# number itself (-displayfd); xvfb-run -a guesses one, and window tests
# started at the same moment could then share a server and move each other's
# pointer.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
fi
# Google Test creates this file when the program starts and removes it when
# all its tests have run. A program that ended on its way (an _Exit in the
# code under test, with status 0) would otherwise count as passed.
DISPLAY=:$(cat "$dir/display") TEST_PREMATURE_EXIT_FILE="$dir/premature-exit" "$@"
status=$?
if [ -e "$dir/premature-exit" ]; then
    echo "$1 ended before all its tests had run (exit status $status)" >&2
    status=1
fi
kill "$server"
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
