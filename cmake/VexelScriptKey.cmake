# The key of encrypted compiled scripts (".vxe"), as modules/vxscript/script_cipher_key.gen.h in
# the build tree. It is a build value, never written in the sources:
#
#     cmake -B build -DVEXEL_SCRIPT_CIPHER_KEY=<64 hexadecimal digits>
#
# Without one the build reads no encrypted script (loading one fails with an error). The key is
# never printed, here or by the engine.

set(VEXEL_SCRIPT_CIPHER_KEY "" CACHE STRING "32-byte key of encrypted scripts, as 64 hex digits (empty: none)")
mark_as_advanced(VEXEL_SCRIPT_CIPHER_KEY)

set(key_bytes "")
set(key_set "false")
if(NOT VEXEL_SCRIPT_CIPHER_KEY STREQUAL "")
    if(NOT VEXEL_SCRIPT_CIPHER_KEY MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "VEXEL_SCRIPT_CIPHER_KEY must be 64 hexadecimal digits.")
    endif()
    string(LENGTH "${VEXEL_SCRIPT_CIPHER_KEY}" key_length)
    if(NOT key_length EQUAL 64)
        message(FATAL_ERROR "VEXEL_SCRIPT_CIPHER_KEY must be 64 hexadecimal digits.")
    endif()
    foreach(i RANGE 0 62 2)
        string(SUBSTRING "${VEXEL_SCRIPT_CIPHER_KEY}" ${i} 2 byte)
        string(APPEND key_bytes "0x${byte}, ")
    endforeach()
    set(key_set "true")
else()
    set(key_bytes "0")
endif()

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/modules/vxscript/script_cipher_key.gen.h"
    CONTENT "// Generated from VEXEL_SCRIPT_CIPHER_KEY; do not edit, do not commit.\n#include <cstdint>\nstatic const bool build_script_cipher_key_set = ${key_set};\nstatic const uint8_t build_script_cipher_key[32] = {${key_bytes}};\n")
target_include_directories(vexel_modules PRIVATE "${PROJECT_BINARY_DIR}")
