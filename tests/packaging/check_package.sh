#!/bin/sh
# Builds the .deb from the build folder's install rules into a folder of its
# own and checks what it holds and declares; then unpacks it and runs the
# unpacked player. Usage: check_package.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/axo-videoplayer_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/AXO_VideoPlayer ./usr/bin/axoctl ./usr/lib/systemd/user/axo-videoplayer.service; do
  echo "$contents" | grep -qx "$path" || { echo "missing from the package: $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libvlc5 vlc-plugin-base vlc-plugin-video-output libvlc-bin libqt6widgets6 libcurl4 libsystemd0; do
  echo "$depends" | grep -q "$package" || { echo "not declared: $package (Depends: $depends)"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/axo-videoplayer.service |
  grep -q '^ExecStart=/usr/bin/AXO_VideoPlayer ' || { echo "the unit does not start /usr/bin/AXO_VideoPlayer"; exit 1; }
[ "$("$work/root/usr/bin/AXO_VideoPlayer" --version)" = "1C" ] || { echo "the packaged player does not run"; exit 1; }
echo "package ok: $(basename "$deb")"
