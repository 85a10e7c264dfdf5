#!/bin/sh
# Runs a command in a network namespace of its own, so nothing a test starts
# (the player announcing itself, a fake show server) can reach the machine's
# real interfaces. Inside: loopback, and a veth pair axo0 (10.77.0.1/24) and
# axo1 (10.77.0.2/24) as stand-ins for network adapters, so that broadcasts
# have somewhere to go. The namespace and its links end with the command.
set -eu
setup='ip link set lo up &&
  ip link add axo0 type veth peer name axo1 &&
  ip addr add 10.77.0.1/24 dev axo0 && ip addr add 10.77.0.2/24 dev axo1 &&
  ip link set axo0 up && ip link set axo1 up &&
  exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net sh -c "$setup" sh "$@"
else
  exec unshare --net --map-root-user sh -c "$setup" sh "$@"
fi
