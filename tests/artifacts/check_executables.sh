#!/usr/bin/env bash
# Checks the two Windows builds as a user's machine would see them: the right kind of executable,
# a GUI program without MinGW runtime DLLs, icon groups 107 and 108 sharing their nine images, and
# the version resource and application manifest carrying VERSION (check_resources.py).
# Usage: check_executables.sh WIN32_EXE WIN64_EXE SOURCE_DIR VERSION
set -euo pipefail
win32_exe=$1
win64_exe=$2
source_dir=$3
version=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_type() {
  local exe=$1 expected=$2
  local actual
  actual=$(file -b "$exe")
  [[ $actual == "$expected"* ]] || fail "$exe is '$actual', expected '$expected'"
}

expect_type "$win32_exe" "PE32 executable (GUI) Intel 80386"
expect_type "$win64_exe" "PE32+ executable (GUI) x86-64"

expected_images=$(cat <<'LIST'
--icon --index=1 --width=256 --height=256 --bit-depth=8 --palette-size=256
--icon --index=2 --width=48 --height=48 --bit-depth=8 --palette-size=256
--icon --index=3 --width=32 --height=32 --bit-depth=8 --palette-size=256
--icon --index=4 --width=16 --height=16 --bit-depth=8 --palette-size=256
--icon --index=5 --width=256 --height=256 --bit-depth=32 --palette-size=0
--icon --index=6 --width=64 --height=64 --bit-depth=32 --palette-size=0
--icon --index=7 --width=48 --height=48 --bit-depth=32 --palette-size=0
--icon --index=8 --width=32 --height=32 --bit-depth=32 --palette-size=0
--icon --index=9 --width=16 --height=16 --bit-depth=32 --palette-size=0
LIST
)

for exe in "$win32_exe" "$win64_exe"; do
  # Only DLLs that every Windows has: no MinGW runtime.
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$imports" ] || fail "$exe lists no imported DLLs"
  for dll in $imports; do
    case "${dll,,}" in
      gdi32.dll|kernel32.dll|msvcrt.dll|opengl32.dll|glu32.dll|user32.dll) ;;
      *) fail "$exe imports $dll, which a bare Windows does not have" ;;
    esac
  done
  # The two groups share one set of images.
  images=$(wrestool -l --type=3 "$exe" | wc -l)
  [ "$images" -eq 9 ] || fail "$exe holds $images icon images, expected the nine once"
  for group in 107 108; do
    ico="$scratch/$group.ico"
    if ! wrestool -x --type=14 --name=$group "$exe" > "$ico" 2>/dev/null || [ ! -s "$ico" ]; then
      fail "$exe has no icon group $group"
      continue
    fi
    actual=$(icotool -l "$ico")
    [ "$actual" == "$expected_images" ] || fail "$exe icon group $group holds:"$'\n'"$actual"
  done
  python3 -B "$source_dir/tests/artifacts/check_resources.py" "$exe" "$version" "$source_dir/LICENSE" ||
    failures=$((failures + $?))
done

# The pictures are drawn by a script and must come out the same every time.
python3 "$source_dir/tools/make_icons.py" "$scratch/a.ico"
python3 "$source_dir/tools/make_icons.py" "$scratch/b.ico"
cmp -s "$scratch/a.ico" "$scratch/b.ico" || fail "tools/make_icons.py is not reproducible"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "executables, icons, versions and manifests as expected"
