#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when any is
# missing. Runs apt-get only when something is missing.
# The release build uses gcc; the test build and the fuzz targets clang
# (with its sanitizer and libFuzzer run time, and llvm's symbolizer).
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache lld pkg-config python3 python3-fonttools
  libsqlite3-dev libcairo2-dev libfreetype-dev libpng-dev zlib1g-dev libtiff-dev
  libcurl4-openssl-dev ca-certificates openssl libssl-dev python3-pyftpdlib
  cups-ipp-utils dbus-daemon
  fonts-dejavu-core fonts-wqy-microhei
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  snmpd snmp iproute2 strace util-linux
  imagemagick
  liblcms2-dev icc-profiles-free libarchive-dev gcab
  python3-pyftpdlib libssl-dev
  clang libclang-rt-dev llvm
)
# apt-get that waits for another package manager (a second set-up started
# beside this one, the system's own updates) rather than failing at once:
# DPkg::Lock::Timeout waits for dpkg's lock, but apt-get gives up at once on
# the package lists' lock (update) and the download folder's lock (install),
# so a run that fails for a lock is tried again, for up to RX_APT_WAIT
# seconds (600) in all.
apt_waiting() {
  local limit=${RX_APT_WAIT:-600} waited=0 out code
  while :; do
    code=0
    out=$($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$limit" "$@" 2>&1) || code=$?
    if ((code == 0)); then
      [ -z "$out" ] || printf '%s\n' "$out"
      return 0
    fi
    if ! grep -q "Could not get lock" <<<"$out" || ((waited >= limit)); then
      printf '%s\n' "$out" >&2
      ((waited < limit)) || echo "setup: apt-get $1 still finds the package manager locked after ${waited} s" >&2
      return "$code"
    fi
    ((waited > 0)) || echo "setup: another package manager holds its lock; apt-get $1 waits for it (up to ${limit} s)"
    sleep 5
    waited=$((waited + 5))
  done
}
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  apt_waiting update -qq
  apt_waiting install -y -qq --no-install-recommends "${missing[@]}"
fi
# snmpd's own service is not wanted: the tests start their own agents.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet snmpd 2>/dev/null; then
  systemctl stop snmpd || true
fi
exit 0
