#!/usr/bin/env bash
# Installs what a Debian 12 machine needs to build and test rctools.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  zlib1g-dev libhidapi-dev libsodium-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
  libtomlplusplus-dev libpugixml-dev ir-keytable
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14 python3
  qt6-base-dev qt6-svg-dev libgl-dev xvfb xauth ccache fonts-dejavu-core fonts-noto-cjk
  desktop-file-utils appstream lintian dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
