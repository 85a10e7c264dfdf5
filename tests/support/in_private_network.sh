#!/bin/sh
# Runs a command in a network namespace of its own, so nothing a test starts
# (the player announcing itself, a fake show server) can reach the machine's
# real interfaces. Inside: loopback, and a veth pair axo0 (10.77.0.1/24) and
# axo1 (10.77.0.2/24) as stand-ins for network adapters, so that broadcasts
# have somewhere to go; axo0 comes first in index order, so it is the
# first adapter. The namespace and its links end with the command.
#   --bare   loopback only: the test builds its own links and hosts.
set -eu
if [ "${1:-}" = "--bare" ]; then
  shift
  setup='ip link set lo up && exec "$@"'
else
setup='ip link set lo up &&
  ip link add axo1 type veth peer name axo0 &&
  ip addr add 10.77.0.1/24 dev axo0 && ip addr add 10.77.0.2/24 dev axo1 &&
  ip link set axo0 up && ip link set axo1 up &&
  exec "$@"'
fi
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net sh -c "$setup" sh "$@"
else
  exec unshare --net --map-root-user sh -c "$setup" sh "$@"
fi
