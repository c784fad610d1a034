#!/usr/bin/env bash
# Installs what the build and the tests need (as root, on Debian 12), then configures the build folder.
# Sourced by run.sh and test.sh; safe to run again.
set -euo pipefail

LUMETTA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LUMETTA_BUILD="${LUMETTA_BUILD:-$LUMETTA_ROOT/build}"

# One compiler cache for every clone and work tree of the project: paths are made relative to the
# source root so another folder's build finds the same entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$LUMETTA_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Units that take a precompiled header are cached too: without these the cache refuses every one of them.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

LUMETTA_PACKAGES=(
    g++ cmake ninja-build pkg-config ccache git clang-14 libclang-rt-14-dev lld
    libwxgtk3.2-dev libexpat1-dev
    libfreeimage-dev libjpeg-dev libtinyxml-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libasound2-dev libglib2.0-dev libcairo2-dev libx11-dev libsecret-1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils locales
    # The road test runs the program under a window manager on its virtual X server.
    openbox
    shared-mime-info adwaita-icon-theme
    fonts-liberation fonts-dejavu-core fonts-dejavu-extra
    # Scanners: the program loads libsane at run time (its header builds, its "test" backend serves the tests).
    libsane1 libsane-dev
)

lumetta_install_packages()
{
    local missing=()
    local p
    for p in "${LUMETTA_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Run this command as root (or install them) first." >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# The number tests also run under a German locale, and the unit tests under a U.S. one; make them available
# when we can.
lumetta_prepare_locales()
{
    local name missing=0
    for name in de_DE en_US; do
        locale -a 2>/dev/null | grep -qi "^${name}\.utf8$" || missing=1
    done
    if [ "$(id -u)" -eq 0 ] && [ "$missing" -eq 1 ] && [ -f /etc/locale.gen ]; then
        for name in de_DE en_US; do
            sed -i "s/^# *${name}.UTF-8 UTF-8/${name}.UTF-8 UTF-8/" /etc/locale.gen
            grep -q "^${name}.UTF-8 UTF-8" /etc/locale.gen || echo "${name}.UTF-8 UTF-8" >> /etc/locale.gen
        done
        locale-gen >/dev/null 2>&1 || true
    fi
}

lumetta_configure()
{
    local type="${1:-RelWithDebInfo}"
    cmake -S "$LUMETTA_ROOT" -B "$LUMETTA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
}

lumetta_build()
{
    cmake --build "$LUMETTA_BUILD" --parallel "$(nproc)"
}

lumetta_install_packages
lumetta_prepare_locales
