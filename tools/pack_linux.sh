#!/usr/bin/env bash
# Packs the native Linux game for scripts/package:
#   Kelvo-<version>-linux-x86_64.tar.gz  one folder of that name: kelvo, data/, icons/
#                                        (kelvo-<size>.png), the menu entry <id>.desktop,
#                                        share/metainfo/<id>.metainfo.xml, README.txt and
#                                        LICENSE.txt; the game runs where it is unpacked
#   kelvo_<version>_amd64.deb            /usr/games/kelvo, its data under /usr/share/games/kelvo,
#                                        the menu entry, the AppStream metainfo, the icons in
#                                        the hicolor theme, the manual page, the copyright and
#                                        changelog, DEBIAN/md5sums; Depends from dpkg-shlibdeps
# <id> is the game's AppStream id, org.example.kelvo: software centres match the metainfo to the
# menu entry by that name.
# Usage: pack_linux.sh STRIPPED_KELVO DATA_FOLDER ICON_FOLDER VERSION STAMP OUT_FOLDER
# Every file gets the time STAMP (seconds), so the same commit packs the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kelvo=$(realpath "$1"); data=$(realpath "$2"); icons=$(realpath "$3")
version=$4; stamp=$5; out=$(realpath "$6")
export SOURCE_DATE_EPOCH=$stamp
id=org.example.kelvo

# Files 0644, folders and the program 0755, whatever the umask and the build left.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$stamp" {} +
}

# The AppStream metainfo, with this release's version and the date of the commit it is packed
# from (as the changelog has it).
metainfo() {
  sed "s/@VERSION@/$version/g; s/@DATE@/$(date -u -d "@$stamp" +%F)/g" \
    "$root/linux/$id.metainfo.xml.in" > "$1"
}

# ---- The tarball
name=Kelvo-$version-linux-x86_64
stage=$out/$name
rm -rf "$stage"
mkdir -p "$stage/icons" "$stage/share/metainfo"
cp -R "$data" "$stage/data"
cp "$icons"/kelvo-*.png "$stage/icons/"
cp "$root/linux/$id.desktop" "$stage/"
metainfo "$stage/share/metainfo/$id.metainfo.xml"
sed "s/@VERSION@/$version/g" "$root/package/README-linux.txt" > "$stage/README.txt"
cp "$root/LICENSE" "$stage/LICENSE.txt"
cp "$kelvo" "$stage/kelvo"
normalise "$stage"
chmod 0755 "$stage/kelvo"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -C "$out" -cf - "$name" |
  gzip -9 -n > "$out/$name.tar.gz"
rm -rf "$stage"

# ---- The Debian package
deb=$out/kelvo-deb
rm -rf "$deb"
mkdir -p "$deb/DEBIAN" "$deb/usr/games" "$deb/usr/share/games/kelvo" \
         "$deb/usr/share/applications" "$deb/usr/share/metainfo" "$deb/usr/share/doc/kelvo" \
         "$deb/usr/share/man/man6"
cp "$kelvo" "$deb/usr/games/kelvo"
cp -R "$data" "$deb/usr/share/games/kelvo/data"
cp "$root/linux/$id.desktop" "$deb/usr/share/applications/$id.desktop"
metainfo "$deb/usr/share/metainfo/$id.metainfo.xml"
gzip -9 -n < "$root/linux/kelvo.6" > "$deb/usr/share/man/man6/kelvo.6.gz"
for png in "$icons"/kelvo-*.png; do
  size=$(basename "$png" .png); size=${size#kelvo-}
  mkdir -p "$deb/usr/share/icons/hicolor/${size}x${size}/apps"
  cp "$png" "$deb/usr/share/icons/hicolor/${size}x${size}/apps/kelvo.png"
done
maintainer="The Kelvo developers <developers@kelvo.example.org>"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: Kelvo"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$root/LICENSE")"
  echo "License: Expat"
  echo
  echo "License: Expat"
  # The licence's text after its title and copyright, each line indented, empty ones as "."
  sed -n '/^Permission/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /'
} > "$deb/usr/share/doc/kelvo/copyright"
{
  echo "kelvo ($version) unstable; urgency=medium"
  echo
  echo "  * Kelvo $version."
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -R -d "@$stamp")"
} | gzip -9 -n > "$deb/usr/share/doc/kelvo/changelog.gz"
normalise "$deb"
chmod 0755 "$deb/usr/games/kelvo"

# The libraries the program needs, as the packages that have them.
shlibs=$(mktemp -d)
mkdir -p "$shlibs/debian"
printf 'Source: kelvo\n\nPackage: kelvo\nArchitecture: any\n' > "$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O -e"$deb/usr/games/kelvo" 2>/dev/null |
            sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlibs"
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies for kelvo" >&2; exit 1; }
# SDL opens the system's libGL itself for the window's OpenGL, which the linker does not see.
depends="$depends, libgl1"
cat > "$deb/DEBIAN/control" <<CONTROL
Package: kelvo
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -k -s --exclude=DEBIAN "$deb" | cut -f1)
Depends: $depends
Section: games
Priority: optional
Description: small 3D obstacle course game
 A ball drifts to the right and sinks; make it jump over and between the
 boxes with Space or the mouse, and steer it with the arrow keys. Touching a
 box fades the ball out, and the run starts again from the left. W, A, S and
 D move the camera. It plays with a game pad too, at 60 frames a second on
 any display, in a 4:3 window or full screen, and draws with OpenGL 3.3.
CONTROL
# The checksum of every installed file, for dpkg --verify and debsums.
(cd "$deb" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$deb/DEBIAN/md5sums"
chmod 0644 "$deb/DEBIAN/control" "$deb/DEBIAN/md5sums"
touch -d "@$stamp" "$deb/DEBIAN" "$deb/DEBIAN/control" "$deb/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$out/kelvo_${version}_amd64.deb" >/dev/null
rm -rf "$deb"
