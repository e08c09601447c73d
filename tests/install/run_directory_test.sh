#!/usr/bin/env bash
# An installed copy of both programs (cmake --install into a temporary
# prefix) keeps its logs and settings in the user's state folder, made 0700,
# never beside the programs; as root and as another user. Without a run
# directory the tool exits 1 and says why.
# Usage: run_directory_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"  # another user must reach the installed programs
cmake --install "$build" --prefix "$root/prefix" >/dev/null
bin=$root/prefix/bin
[ -x "$bin/nuvik" ] || { echo "not installed: $bin/nuvik"; exit 1; }
[ ! -e "$bin/.nuvik-build-tree" ] || { echo "the build-tree marker was installed"; exit 1; }

fail() { echo "FAIL ($who): $*"; exit 1; }

# Runs a command as $who with a clean environment and the given HOME.
as_user() {
  local home=$1; shift
  local envs=(env -i "HOME=$home" "PATH=$PATH" QT_QPA_PLATFORM=offscreen
              "ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}" "LSAN_OPTIONS=${LSAN_OPTIONS:-}")
  if [ "$who" = self ]; then
    "${envs[@]}" "$@"
  else
    setpriv --reuid="$who" --regid="$(id -gn "$who")" --clear-groups "${envs[@]}" "$@"
  fi
}

check_user() {
  who=$1
  local home=$root/home-$who
  mkdir -p "$home"
  [ "$who" = self ] || chown "$who" "$home"
  local state=$home/.local/state/nuvik

  as_user "$home" "$bin/nuvik" log write Mine hello || fail "nuvik log write exited $?"
  [ -f "$state/Mine.log" ] || fail "no $state/Mine.log"
  [ "$(stat -c %a "$state")" = 700 ] || fail "state folder mode $(stat -c %a "$state")"
  as_user "$home" "$bin/nuvik" data set 'cfg' k v || fail "nuvik data set exited $?"
  [ -f "$state/cfg" ] || fail "a relative databank name is not in the state folder"

  if [ -x "$bin/nuvik-irc" ]; then
    local status=0
    as_user "$home" timeout -s TERM 4 "$bin/nuvik-irc" >/dev/null 2>&1 || status=$?
    # 124: it ran until the test ended it, as a window does.
    [ "$status" = 0 ] || [ "$status" = 124 ] || fail "nuvik-irc exited $status"
    [ -f "$state/IRC.log" ] || fail "the window wrote no IRC.log to $state"
  fi
  if ls "$bin" | grep -q '\.log$\|\.cfg$'; then fail "files written beside the programs: $(ls "$bin")"; fi

  # No run directory to be had: exit 1 and one line that says why.
  local err
  err=$(as_user /dev/null/nohome "$bin/nuvik" log write Mine hello 2>&1) && fail "no run directory, yet exit 0"
  case "$err" in
    "nuvik: no run directory Z:\\dev\\null\\nohome\\.local\\state\\nuvik: not a directory") ;;
    *) fail "unexpected message: $err" ;;
  esac
  echo "ok ($who)"
}

check_user self
if [ "$(id -u)" = 0 ]; then
  check_user nobody
else
  echo "skipped: running as another user needs root"
fi
