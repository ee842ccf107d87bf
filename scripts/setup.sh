#!/usr/bin/env bash
# Installs the Debian packages the project builds with, only those missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang lld pkg-config libclang-rt-14-dev googletest libgtest-dev
          libgmock-dev libbenchmark-dev android-liblog-dev libsafec-dev libtbb-dev libboost-dev
          nlohmann-json3-dev libcli11-dev libpng-dev
          # Footage in kivnode-sim: OpenCV's modules one by one (the libopencv-dev
          # meta package would bring every module and contrib), the cascades.
          libopencv-core-dev libopencv-imgproc-dev libopencv-videoio-dev libopencv-objdetect-dev
          libopencv-video-dev opencv-data)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
