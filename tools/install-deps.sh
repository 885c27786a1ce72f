#!/bin/sh
# The one list of system packages that building, testing, benchmarking and fuzzing need (Debian 12).
# Installs only what is missing and says nothing when everything is already there.
set -eu

export DEBIAN_FRONTEND=noninteractive

# libclang-rt-14-dev carries clang's fuzzer and sanitizer runtimes; clang only recommends it, and
# recommends are not installed here. clang-format serves `make format`. python3 runs the helpers of
# some end-to-end cases (packs, a file server); the start-up benchmark compares with python3 and
# lua5.4, and the script parser benchmark with luac5.4 -p and Python's compile(); valgrind counts the
# script benchmark's instructions (make bench-vxscript-callgrind). Box2D and Bullet
# are benchmark counterparts of the physics servers; Recast/Detour does the navigation-mesh work;
# stock ENet, openssl and Python's websockets are outside peers for the network tests; wslay and
# miniupnpc are called by the WebSocket and UPnP clients. FreeType reads and rasterises dynamic
# fonts; the DejaVu fonts are the known faces the font tests measure. stb_vorbis decodes Ogg Vorbis
# sound and mpg123 MP3 frames; libvorbis encodes the tests' sound files and is the Ogg decoding
# benchmark's direct side. libtheora decodes Theora videos (libogg and libvorbis beside it) and
# encodes the tests' videos. libwebm parses WebM videos, libvpx decodes their VP8 and VP9 pictures
# and Opus (or libvorbis) their sound; the tests encode their WebM videos with libvpx and Opus.
# PCRE2 (its 32-bit library) matches regular expressions. libjpeg-turbo decodes JPEG images, libwebp
# decodes and encodes WebP ones (the tests encode their fixtures with both), libsquish codes S3TC.
PACKAGES="build-essential cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
zlib1g-dev libzstd-dev libmbedtls-dev libpolyclipping-dev libminizip-dev rapidjson-dev nlohmann-json3-dev clang libclang-rt-14-dev clang-format
python3 lua5.4 valgrind
libbox2d-dev
libbullet-dev
librecast-dev
libenet-dev
libwslay-dev
libminiupnpc-dev
libpng-dev
libfreetype-dev
libstb-dev libmpg123-dev libvorbis-dev libogg-dev libtheora-dev
libwebm-dev libvpx-dev libopus-dev
libpcre2-dev
libjpeg62-turbo-dev libwebp-dev libsquish-dev
fonts-dejavu-core
python3-websockets
openssl"

missing=""
for package in $PACKAGES; do
    # dpkg -s also succeeds for removed packages whose config files remain: look at the status.
    if ! dpkg -s "$package" 2>/dev/null | grep -q '^Status: install ok installed$'; then
        missing="$missing $package"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "install-deps: missing packages:$missing; run this script as root or install sudo." >&2
    exit 1
fi

echo "install-deps: installing$missing"
# sudo drops the environment, so the frontend is passed explicitly.
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086 # the list is meant to split into words
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
