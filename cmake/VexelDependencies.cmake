# System libraries, all Debian packages (tools/install-deps.sh installs them).

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(VEXEL_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(VEXEL_ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(VEXEL_POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(VEXEL_MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(VEXEL_MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
# wslay ships a CMake package and no pkg-config file.
find_package(wslay REQUIRED)
pkg_check_modules(VEXEL_PNG REQUIRED IMPORTED_TARGET libpng)
# Image modules: libjpeg-turbo decodes JPEG, libwebp decodes and encodes WebP, libsquish codes the
# S3TC/RGTC blocks.
pkg_check_modules(VEXEL_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(VEXEL_WEBP REQUIRED IMPORTED_TARGET libwebp)
# libsquish's pkg-config file names an include folder that does not exist ("/include"): found by hand.
find_path(VEXEL_SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(VEXEL_SQUISH_LIBRARY squish REQUIRED)
add_library(Vexel::squish INTERFACE IMPORTED)
target_include_directories(Vexel::squish INTERFACE "${VEXEL_SQUISH_INCLUDE_DIR}")
target_link_libraries(Vexel::squish INTERFACE "${VEXEL_SQUISH_LIBRARY}")
pkg_check_modules(VEXEL_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(VEXEL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# Regular expressions: PCRE2's 32-bit code-unit library, the width of the engine's characters.
pkg_check_modules(VEXEL_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-32)
# stb_vorbis decodes Ogg Vorbis sound files; mpg123 decodes MP3 frames. libvorbis (with its encoder)
# serves only the tests, which make their sound files, and the decoding benchmark's direct side.
pkg_check_modules(VEXEL_STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(VEXEL_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(VEXEL_VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisenc vorbisfile ogg)
# Theora videos: libogg cuts the file into streams, libtheora decodes the pictures and libvorbis the
# sound. The tests make their videos with libtheora's encoder.
pkg_check_modules(VEXEL_THEORA REQUIRED IMPORTED_TARGET theoradec vorbis ogg)
pkg_check_modules(VEXEL_THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
# WebM videos: libwebm's element parser walks the Matroska file, libvpx decodes VP8 and VP9 pictures,
# libvorbis and Opus the sound. libwebm ships no pkg-config file. The tests encode their videos with
# libvpx's and Opus's encoders, which the same libraries carry.
pkg_check_modules(VEXEL_WEBM REQUIRED IMPORTED_TARGET vpx opus vorbis ogg)
find_path(VEXEL_LIBWEBM_INCLUDE_DIR webm/webm_parser.h REQUIRED)
find_library(VEXEL_LIBWEBM_LIBRARY webm REQUIRED)
add_library(Vexel::webm INTERFACE IMPORTED)
target_include_directories(Vexel::webm INTERFACE "${VEXEL_LIBWEBM_INCLUDE_DIR}")
target_link_libraries(Vexel::webm INTERFACE "${VEXEL_LIBWEBM_LIBRARY}" PkgConfig::VEXEL_WEBM)

# mbed TLS ships no pkg-config file.
find_path(VEXEL_MBEDTLS_INCLUDE_DIR mbedtls/md5.h REQUIRED)
find_library(VEXEL_MBEDTLS_LIBRARY mbedtls REQUIRED)
find_library(VEXEL_MBEDX509_LIBRARY mbedx509 REQUIRED)
find_library(VEXEL_MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(Vexel::mbedtls INTERFACE IMPORTED)
target_include_directories(Vexel::mbedtls INTERFACE "${VEXEL_MBEDTLS_INCLUDE_DIR}")
# Order matters for static linking: TLS needs X.509, both need the crypto library.
target_link_libraries(Vexel::mbedtls INTERFACE
    "${VEXEL_MBEDTLS_LIBRARY}" "${VEXEL_MBEDX509_LIBRARY}" "${VEXEL_MBEDCRYPTO_LIBRARY}")

# Recast (librecast-dev) ships no pkg-config file; its headers sit under recastnavigation/.
find_path(VEXEL_RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
find_library(VEXEL_RECAST_LIBRARY Recast REQUIRED)
add_library(Vexel::recast INTERFACE IMPORTED)
target_include_directories(Vexel::recast INTERFACE "${VEXEL_RECAST_INCLUDE_DIR}")
target_link_libraries(Vexel::recast INTERFACE "${VEXEL_RECAST_LIBRARY}")

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
