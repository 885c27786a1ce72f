#ifndef VEXEL_VEXEL_API_H
#define VEXEL_VEXEL_API_H

// The native function table: the records of include/vexel_native_api.h, built once for the whole
// process and handed to every native library (VXNative passes the core 1.0 record's address). The
// core records are filled from the family sources (vexel_api_*.cpp) when the table is first asked
// for and never change afterwards. Extension records
// are filled by the modules that own their functions, at module start-up, before any library is
// initialised: libraries read the records without a lock.

#include "core/error/error_list.h"
#include "core/string/ustring.h"
#include "modules/vxnative/include/vexel_native_api.h"

// An extension record as the table lays it out: the header, then its slots.
template <uint32_t N> struct VexelApiExtensionRecord {
    vexel_api_struct header;
    vexel_api_function slots[N];
};

// Every record of the table, in one block that lives for the whole process.
struct VexelApiTables {
    vexel_core_api core_1_0;
    vexel_core_1_1_api core_1_1;
    vexel_core_1_2_api core_1_2;
    vexel_core_1_3_api core_1_3;

    VexelApiExtensionRecord<6> nativescript_1_0;
    VexelApiExtensionRecord<13> nativescript_1_1;
    VexelApiExtensionRecord<1> pluginscript_1_0;
    vexel_platform_api_struct platform_1_1;
    VexelApiExtensionRecord<11> arvr_1_1;
    VexelApiExtensionRecord<2> arvr_1_2;
    vexel_videodecoder_api_struct videodecoder_0_1;
    VexelApiExtensionRecord<3> net_3_1;
    VexelApiExtensionRecord<3> net_3_2;

    // What core 1.0's `extensions` points at: entry i is the lowest version of type i + 1.
    const vexel_api_struct *extensions[6];
};

class VexelApi {
public:
    static constexpr uint32_t EXTENSION_COUNT = 6;

    // The core 1.0 record, the head of the table. Built on the first call (from any thread).
    static const vexel_core_api *get_core_api();

    // Fills the extension record of p_type at exactly p_version with p_count functions, slot 0
    // first. p_count must be the record's slot count (6 for nativescript 1.0, 13 for 1.1, ...).
    // For the module that owns the extension's functions, at its start-up; calling it again with
    // the same functions changes nothing. An unknown record or a wrong count is reported and
    // returns ERR_INVALID_PARAMETER with the record unchanged.
    [[nodiscard]] static Error set_extension_functions(vexel_api_type p_type, vexel_api_version p_version,
                                                       const vexel_api_function *p_functions, uint32_t p_count);
    // The slot count of that extension record; 0 when the table has no such record.
    static uint32_t get_extension_slot_count(vexel_api_type p_type, vexel_api_version p_version);
};

// The video decoders libraries registered through the video decoder extension, for the video
// stream bridge. Process-wide, kept until the process ends, guarded by one mutex.
class VexelVideoDecoders {
public:
    // Index of the decoder that claims p_extension (exactly as the library spelled it, no dot), or
    // -1. A later registration of the same extension wins.
    static int find_decoder(const String &p_extension);
    static int get_decoder_count();
    // Null for an index outside 0 .. count - 1.
    static const vexel_videodecoder_interface *get_decoder_interface(int p_index);
    static String get_decoder_name(int p_index);
};

// Slot filling, one function per family source; called once, while the table is built.
void vexel_api_fill_globals(VexelApiTables &r_tables);    // vexel_api_global.cpp
void vexel_api_fill_variant(VexelApiTables &r_tables);    // vexel_api_variant.cpp
void vexel_api_fill_string(VexelApiTables &r_tables);     // vexel_api_string.cpp
void vexel_api_fill_containers(VexelApiTables &r_tables); // vexel_api_containers.cpp
void vexel_api_fill_pool(VexelApiTables &r_tables);       // vexel_api_pool.cpp
void vexel_api_fill_math(VexelApiTables &r_tables);       // vexel_api_math.cpp, vexel_api_math_3d.cpp

#endif // VEXEL_VEXEL_API_H
