#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, then configure and build in build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

packages=(qt6-base-dev qt6-charts-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev cmake
          ninja-build g++ fonts-arphic-uming fonts-wqy-zenhei locales qt6-translations-l10n
          libcli11-dev qt6-l10n-tools qt6-tools-dev libhwy-dev libhwloc-dev pkg-config zlib1g-dev)
missing=()
# For the package: rsvg-convert draws the PNG icons, dpkg-shlibdeps finds the package's
# dependencies, and the test of kvstress's shell completion loads bash-completion.
packages+=(librsvg2-bin dpkg-dev bash-completion)
# The local-time test runs in several time zones.
packages+=(tzdata)
# The tests of the OCP output validate it against its JSON schema.
packages+=(python3 python3-jsonschema)
# The graphics card's tests: Vulkan's headers and glslc for the build (the loader is opened when
# the program runs), and Mesa's software device with the loader for the tests.
packages+=(libvulkan-dev glslc mesa-vulkan-drivers libvulkan1)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "Kelvara needs: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
