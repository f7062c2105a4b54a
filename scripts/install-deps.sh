#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are
# missing. Works as root, or as a user with sudo.
#   (no option)    the build, the .deb, and everything the whole test suite uses
#   --build        the build and the .deb only (make build, make run, make package)
#   --fuzz         and clang, for the fuzz targets
#   --screenshots  and ImageMagick, for scripts/screenshots.sh
set -euo pipefail

build_packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    qt6-base-dev qt6-httpserver-dev qt6-websockets-dev libtelnet-dev libcurl4-openssl-dev libsystemd-dev
    qt6-translations-l10n
    # the .deb: dpkg-shlibdeps and the PNG icons
    dpkg-dev file librsvg2-bin
)
test_packages=(
    busybox-static socat
    # the unit behind a pulled cable: a network namespace and a veth pair (ip)
    iproute2
    python3 python3-aiosmtpd ca-certificates
    xvfb openbox x11-utils xdotool trayer
    # the accessibility test: the AT-SPI bus and its Python client
    at-spi2-core python3-pyatspi
    # the .deb's test (unit, man pages, lintian)
    lintian man-db systemd desktop-file-utils
    # the service under a real systemd: a Debian root booted in a container
    systemd-container mmdebstrap
    # the supervision's tests: promtool, and a browser for the status page
    prometheus chromium
)
packages=("${build_packages[@]}")
if [ "${1:-}" != "--build" ]; then
    packages+=("${test_packages[@]}")
fi
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "--screenshots" ]; then
    packages+=(imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "Missing packages (${missing[*]}) and no sudo: install them as root." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
