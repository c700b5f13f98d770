#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run. Only missing packages
# are installed; runs non-interactively; needs root (or sudo).
set -euo pipefail

packages=(
    # toolchain
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache patch
    # libraries
    juce-modules-source libjack-jackd2-dev libx11-dev
    libboost-dev libboost-serialization-dev libboost-filesystem-dev libboost-system-dev
    librapidxml-dev robin-map-dev libfreetype-dev
    # juce_opengl (GL headers) and Mesa's software renderer for the OpenGL test under Xvfb
    libgl-dev libgl1-mesa-dri
    libgtest-dev libgmock-dev libbenchmark-dev
    # benchmark references only
    libspdlog-dev libmuparser-dev
    # run-time and test services
    jackd2 xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-font-awesome procps valgrind binutils
)
if [[ "${VELTRIX_WITH_VST2_PLUGINS:-1}" == 1 ]]; then
    # Real VST2 instruments for the bridge's VST2 tests.
    packages+=(dpf-plugins-vst zynaddsubfx-vst)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "install-deps: all ${#packages[@]} packages present"
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
