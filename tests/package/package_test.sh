#!/usr/bin/env bash
# The Debian package, built from this build tree with CPack and unpacked
# with dpkg-deb -x into a temporary root (never installed on this machine):
# its files are in place, both man pages render without a warning, bash
# completes `nuvik da` and `nuvik data q`, every installed header compiles
# on its own, and a two-file program outside the tree builds against the
# unpacked root with find_package(nuvik) and with pkg-config and runs
# Set and Query.
# Usage: package_test.sh BUILD_DIR PREFIX CXX
# Exit 77 (skipped) when dpkg-deb or cpack is missing.
set -euo pipefail
build=$1 prefix=$2 cxx=$3
for tool in dpkg-deb cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# --- the package ---
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$work/out/nuvik-irc_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/out")"
info=$(dpkg-deb --field "$deb")
grep -q '^Package: nuvik-irc$' <<<"$info" || fail "package name: $info"
grep -q '^Depends: .*libc6' <<<"$info" || fail "no dependencies from the libraries: $info"
grep -q '^Suggests: ngircd$' <<<"$info" || fail "ngircd is not suggested: $info"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "$info" | grep '^Depends:'

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root$prefix
libdir=$(dirname "$(find "$usr" -name libnuvik.a | head -n 1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || fail "no libnuvik.a under $usr"
expected=(
  bin/nuvik
  share/man/man1/nuvik.1.gz share/man/man1/nuvik-irc.1.gz
  share/bash-completion/completions/nuvik
  include/nuvik/data/data.h include/nuvik/file/file.h include/nuvik/status/status.h
  include/nuvik/io/io.h include/nuvik/host/host.h
)
if grep -q '^NUVIK_WINDOW:BOOL=ON' "$build/CMakeCache.txt" && [ -x "$build/nuvik-irc" ]; then
  expected+=(bin/nuvik-irc share/applications/nuvik-irc.desktop
             share/icons/hicolor/scalable/apps/nuvik-irc.svg lib/systemd/user/nuvik-irc.service)
fi
for file in "${expected[@]}"; do [ -e "$usr/$file" ] || fail "missing $prefix/$file"; done
for file in "$libdir/pkgconfig/nuvik.pc" "$libdir/cmake/nuvik/nuvikConfig.cmake"; do
  [ -f "$file" ] || fail "missing ${file#"$root"}"
done
if [ -f "$usr/share/applications/nuvik-irc.desktop" ]; then
  grep -q '^Icon=nuvik-irc$' "$usr/share/applications/nuvik-irc.desktop" || fail "the entry's icon"
  grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/nuvik-irc.svg" || fail "the icon is no SVG"
fi
echo "ok: files in place"

# --- man pages ---
if command -v man >/dev/null; then
  for page in nuvik nuvik-irc; do
    text=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$usr/share/man/man1/$page.1.gz" 2>"$work/warnings")
    [ -s "$work/warnings" ] && { cat "$work/warnings"; fail "$page(1) renders with warnings"; }
    grep -q "^SYNOPSIS" <<<"$text" || fail "$page(1) rendered without a SYNOPSIS"
  done
  echo "ok: man pages render"
else
  echo "skipped: man pages (man is not installed)"
fi

# --- bash completion, found as bash-completion finds it ---
if [ -f /usr/share/bash-completion/bash_completion ]; then
  completions=$(XDG_DATA_DIRS="$usr/share" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion nuvik || exit 3
    complete() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                 COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
                 _nuvik nuvik "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
                 echo "${COMPREPLY[*]}"; }
    complete nuvik da; complete nuvik data q') || fail "bash-completion did not load the completion"
  [ "$completions" = $'data\nquery' ] || fail "completions: [$completions]"
  echo "ok: bash completes nuvik da<Tab> and nuvik data q<Tab>"
else
  echo "skipped: completion (bash-completion is not installed)"
fi

# --- the library from outside the tree ---
for header in $(cd "$usr/include/nuvik" && find . -name '*.h' | sort); do
  echo "#include \"${header#./}\"" >"$work/header.cpp"
  "$cxx" -std=c++20 -fsyntax-only -I"$usr/include/nuvik" "$work/header.cpp" ||
    fail "the installed header ${header#./} does not compile on its own"
done

consumer=$work/consumer
mkdir -p "$consumer"
cat >"$consumer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(colours LANGUAGES CXX)
find_package(nuvik 1 REQUIRED)
add_executable(colours main.cpp)
target_link_libraries(colours PRIVATE nuvik::nuvik)
EOF
cat >"$consumer/main.cpp" <<'EOF'
// Stores a colour in a databank and reads it back.
#include <cstdio>

#include "data/data.h"

int main() {
  nuvik::Set("C:\\colours", "colour", "blue");
  std::printf("%s\n", nuvik::Query("C:\\colours", "colour").c_str());
  return 0;
}
EOF
# The sanitizers' flags, when the library was built with them, come with it.
run_consumer() {
  local program=$1 world=$work/world-$2
  mkdir -p "$world/run" "$world/drives" "$world/temp"
  local out
  out=$(NUVIK_RUN_DIR=$world/run NUVIK_DRIVES=$world/drives NUVIK=$world/temp "$program") ||
    fail "$2: the program exited $?"
  [ "$out" = blue ] || fail "$2: Query printed [$out]"
  [ "$(tr -d '\r' <"$world/drives/c/colours")" = colour=blue ] || fail "$2: the databank holds [$(cat "$world/drives/c/colours")]"
}
cmake -S "$consumer" -B "$consumer/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer.log" 2>&1 &&
  cmake --build "$consumer/build" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "the find_package consumer did not build"; }
run_consumer "$consumer/build/colours" cmake
echo "ok: find_package(nuvik) builds and runs Set/Query"

if command -v pkg-config >/dev/null; then
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent pkg-config --cflags --libs nuvik) ||
    fail "pkg-config does not know nuvik"
  case "$flags" in *"$root"*) ;; *) fail "pkg-config paths are not in the unpacked root: $flags" ;; esac
  # shellcheck disable=SC2086  # the flags are words
  "$cxx" -std=c++20 "$consumer/main.cpp" $flags -o "$work/colours-pc" || fail "the pkg-config build failed"
  run_consumer "$work/colours-pc" pkg-config
  echo "ok: pkg-config --cflags --libs nuvik builds and runs Set/Query"
else
  echo "skipped: pkg-config is not installed"
fi
