#!/bin/sh
# The systemd user unit as systemd reads it: no unknown keys, no missing
# program. Usage: check_unit.sh UNIT_FILE
set -eu
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
out=$(XDG_RUNTIME_DIR="$runtime" systemd-analyze verify --user "$1" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "systemd-analyze had something to say:"; echo "$out"; exit 1
fi
for key in 'Type=notify' 'WatchdogSec=' 'Restart=on-failure' '--unattended' '--fullscreen'; do
  grep -q -- "$key" "$1" || { echo "the unit lacks $key"; exit 1; }
done
echo "unit ok"
