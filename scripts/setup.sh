#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing, with
# apt-get (as root, or through sudo). Safe to run again: it does nothing when
# everything is there. It prints one line per step; the package manager's
# own output goes to build/setup.log, which it names when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  xvfb xauth fonts-dejavu-core ngircd inspircd netcat-openbsd pkg-config
  openssl ca-certificates
  # systemd-analyze, which judges the service unit's hardening.
  systemd
  # Services linked to the test InspIRCd, for SASL logins to real accounts.
  atheme-services
  # The Debian package and its checks: dpkg-shlibdeps and file for the
  # dependencies, man for the pages, bash-completion for the completion.
  dpkg-dev file man-db groff-base bash-completion
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages are installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
mkdir -p build
log=$PWD/build/setup.log
: > "$log"

# Runs one step with its output in the log; on failure names the log.
step() {
  local what=$1; shift
  echo "setup: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "setup: failed while ${what%%...*}; the package manager's output is in $log" >&2
    tail -n 5 "$log" | sed 's/^/  /' >&2
    exit 1
  fi
}

export DEBIAN_FRONTEND=noninteractive
step "updating the package lists..." "${sudo[@]}" apt-get update
step "installing ${missing[*]}..." "${sudo[@]}" apt-get install -y "${missing[@]}"
echo "setup: done"
