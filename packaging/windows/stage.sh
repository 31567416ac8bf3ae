#!/usr/bin/env bash
# Gathers what the Windows installer puts into Program Files\Korvena B2B:
# the programs, every DLL they load (found with objdump, from the Windows
# prefix and the MinGW runtime), the Qt plugins the client uses, Qt's Turkish
# translations and a qt.conf that points Qt at them. windeployqt does not
# serve a cross build, so the list is explicit.
# Usage: stage.sh STAGE_DIR PREFIX PROGRAM.exe...
set -euo pipefail
stage=$1
prefix=$2
shift 2
triplet=x86_64-w64-mingw32
objdump=$triplet-objdump
gcc_dir=$(dirname "$($triplet-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$gcc_dir" "/usr/$triplet/lib" "/usr/lib/gcc/$triplet/$(basename "$gcc_dir")")

rm -rf "$stage"
mkdir -p "$stage"
for program in "$@"; do
  install -m 755 "$program" "$stage/"
done

# The Qt plugins: the Windows platform, the native styles, picture formats
# (GIF banner, JPEG screens, ICO, SVG), SVG icons and TLS through Schannel.
plugins=(
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qsvg.dll
  iconengines/qsvgicon.dll
  tls/qschannelbackend.dll tls/qcertonlybackend.dll
)
for p in "${plugins[@]}"; do
  if [ -f "$prefix/plugins/$p" ]; then
    install -D -m 644 "$prefix/plugins/$p" "$stage/$p"
  elif [ "$p" = platforms/qwindows.dll ]; then
    echo "stage.sh: $prefix/plugins/$p missing" >&2
    exit 1
  fi
done

# Every DLL the programs and plugins import, recursively, that is not Windows' own.
find_dll() {
  local d
  for d in "${search[@]}"; do
    [ -f "$d/$1" ] && { echo "$d/$1"; return 0; }
  done
  return 1
}
pending=()
while IFS= read -r -d '' f; do pending+=("$f"); done < <(find "$stage" -name '*.exe' -print0 -o -name '*.dll' -print0)
declare -A seen=()
while [ ${#pending[@]} -gt 0 ]; do
  f=${pending[0]}
  pending=("${pending[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    if path=$(find_dll "$dll"); then
      install -m 644 "$path" "$stage/$dll"
      pending+=("$stage/$dll")
    fi  # not found: one of Windows' own
  done < <("$objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p')
done

mkdir -p "$stage/translations"
cp "$prefix"/translations/*.qm "$stage/translations/"
# Qt's folders relative to the program (plugins beside it, translations below).
printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' >"$stage/qt.conf"
