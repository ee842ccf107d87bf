#!/usr/bin/env bash
# Installs what the aarch64 preset needs: Debian's cross compiler, user-mode
# emulation to run the tests, and the arm64 packages of the node's own
# dependencies beside the build machine's (multiarch). Only what is missing.
# Exits non-zero when they cannot be had, so that callers can skip the run.
set -euo pipefail
# libpng and cairo are the tool's, tinyxml2 its tests'; its header-only libraries come with scripts/setup.sh.
packages=(g++-aarch64-linux-gnu qemu-user android-liblog-dev:arm64 libsafec-dev:arm64 libpng-dev:arm64
          libcairo2-dev:arm64 libtinyxml2-dev:arm64)
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
echo "installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq "${missing[@]}"
