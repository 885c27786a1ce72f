#ifndef VEXEL_VERSION_H
#define VEXEL_VERSION_H

// The version of this build. VERSION_HASH, the source revision (40 lowercase hexadecimal digits), is
// written at build time into the build tree's core/version_generated.gen.h; it is empty when the
// build was made without git or outside a checkout.

#include "core/version_generated.gen.h"

#define VERSION_MAJOR 3
#define VERSION_MINOR 5
#define VERSION_PATCH 0
#define VERSION_STATUS "rc8"
#define VERSION_BUILD "official"
#define VERSION_YEAR 2022

// 0x030500 for 3.5.0: each part one byte, so versions compare as integers.
#define VERSION_HEX (0x10000 * VERSION_MAJOR + 0x100 * VERSION_MINOR + VERSION_PATCH)

// "3.5.rc8.official": the patch number appears only when it is not 0.
#define _VERSION_STRINGIFY(m_value) #m_value
#define _VERSION_TEXT(m_value) _VERSION_STRINGIFY(m_value)
#if VERSION_PATCH
#define VERSION_NUMBER _VERSION_TEXT(VERSION_MAJOR) "." _VERSION_TEXT(VERSION_MINOR) "." _VERSION_TEXT(VERSION_PATCH)
#else
#define VERSION_NUMBER _VERSION_TEXT(VERSION_MAJOR) "." _VERSION_TEXT(VERSION_MINOR)
#endif
#define VERSION_FULL_CONFIG VERSION_NUMBER "." VERSION_STATUS "." VERSION_BUILD

#endif // VEXEL_VERSION_H
