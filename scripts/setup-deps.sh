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
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# snmpd's own service is not wanted: the tests start their own agents.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet snmpd 2>/dev/null; then
  systemctl stop snmpd || true
fi
exit 0
