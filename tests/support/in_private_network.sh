#!/bin/sh
# Runs a command in a network namespace of its own with only loopback up, so
# nothing a test starts (the player announcing itself, a fake show server)
# can reach the machine's real interfaces. The namespace ends with the command.
set -eu
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
else
  exec unshare --net --map-root-user sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
