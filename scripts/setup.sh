#!/usr/bin/env bash
# Installs the Debian packages the project builds with, only those missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang lld pkg-config libclang-rt-14-dev googletest libgtest-dev
          libgmock-dev libbenchmark-dev android-liblog-dev libsafec-dev libtbb-dev libboost-dev
          nlohmann-json3-dev libcli11-dev libpng-dev llvm-14 libcairo2-dev fonts-dejavu-core
          libtinyxml2-dev chromium
          # Footage in kivnode-sim: OpenCV's modules one by one (the libopencv-dev
          # meta package would bring every module and contrib), the cascades.
          libopencv-core-dev libopencv-imgproc-dev libopencv-videoio-dev libopencv-objdetect-dev
          libopencv-video-dev opencv-data)
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The report page's charting library, at the version package-lock.json pins.
# npm comes with Node.js; Debian packages it apart.
report=tools/kivnode-sim/report
cd "$(dirname "$0")/.."
if ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq nodejs npm
fi
if [[ ! "$report/node_modules/.package-lock.json" -nt "$report/package-lock.json" ]]; then
  npm ci --prefix "$report" --ignore-scripts --no-audit --no-fund
fi
