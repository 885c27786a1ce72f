/*
 * Builds the one table of function addresses through which native libraries call the engine. A
 * Table is constructed on first use: it zeroes the records, writes their headers, links the
 * versions of each family, and lets the vexel_api_fill functions enter their addresses. Libraries
 * start from the core 1.0 record and reach the rest through its extension list and the next
 * pointers. Extension slots are entered later by the modules, through set_extension_functions,
 * which finds a record by exact type and version.
 */
#include "modules/vxnative/vexel_api.h"

#include "core/error/error_macros.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/string/node_path.h"
#include "core/string/string_name.h"
#include "core/templates/rid.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

#include <cstring>

// The C-side records hold the engine values in place: their sizes are the engine types' sizes.
static_assert(sizeof(vexel_string) == sizeof(String), "vexel_string holds a String");
static_assert(sizeof(vexel_char_string) == sizeof(CharString), "vexel_char_string holds a CharString");
static_assert(sizeof(vexel_string_name) == sizeof(StringName), "vexel_string_name holds a StringName");
static_assert(sizeof(vexel_node_path) == sizeof(NodePath), "vexel_node_path holds a NodePath");
static_assert(sizeof(vexel_rid) == sizeof(RID), "vexel_rid holds an RID");
static_assert(sizeof(vexel_array) == sizeof(Array), "vexel_array holds an Array");
static_assert(sizeof(vexel_dictionary) == sizeof(Dictionary), "vexel_dictionary holds a Dictionary");
// Two of the pooled array types are checked here; the check rests on pooled arrays sharing one
// layout whatever their element.
static_assert(sizeof(vexel_pool_byte_array) == sizeof(PoolByteArray), "pooled arrays are one pointer");
static_assert(sizeof(vexel_pool_color_array) == sizeof(PoolColorArray), "pooled arrays are one pointer");
static_assert(sizeof(vexel_variant) == sizeof(Variant), "vexel_variant holds a Variant");
static_assert(sizeof(vexel_vector2) == sizeof(Vector2), "vexel_vector2 holds a Vector2");
static_assert(sizeof(vexel_vector3) == sizeof(Vector3), "vexel_vector3 holds a Vector3");
static_assert(sizeof(vexel_rect2) == sizeof(Rect2), "vexel_rect2 holds a Rect2");
static_assert(sizeof(vexel_plane) == sizeof(Plane), "vexel_plane holds a Plane");
static_assert(sizeof(vexel_quat) == sizeof(Quat), "vexel_quat holds a Quat");
static_assert(sizeof(vexel_color) == sizeof(Color), "vexel_color holds a Color");
static_assert(sizeof(vexel_transform2d) == sizeof(Transform2D), "vexel_transform2d holds a Transform2D");
static_assert(sizeof(vexel_aabb) == sizeof(AABB), "vexel_aabb holds an AABB");
static_assert(sizeof(vexel_basis) == sizeof(Basis), "vexel_basis holds a Basis");
static_assert(sizeof(vexel_transform) == sizeof(Transform), "vexel_transform holds a Transform");
// Equal size alone is not enough for a byte copy: two records of the same size could still place
// their fields differently, so the offsets are compared as well.
static_assert(sizeof(vexel_variant_call_error) == sizeof(Variant::CallError), "call errors are copied as bytes");
static_assert(offsetof(Variant::CallError, argument) == offsetof(vexel_variant_call_error, argument) &&
                  offsetof(Variant::CallError, expected) == offsetof(vexel_variant_call_error, expected),
              "call errors are copied as bytes");
// The extension records are a header and their slots, nothing else.
static_assert(offsetof(VexelApiExtensionRecord<6>, slots) == 24, "extension slots follow the header");
// For 13 slots this is 24 + 104 = 128 bytes. It counts 8 bytes per function address, so a target
// with 4-byte addresses does not build.
static_assert(sizeof(VexelApiExtensionRecord<13>) == 24 + 13 * 8, "extension records are header and slots");

namespace {

// One extension record as set_extension_functions finds it.
struct ExtensionSlots {
    // Both pointers lead into the table's own records; nothing is owned here.
    vexel_api_struct *record;
    vexel_api_function *slots;
    uint32_t count;
};

// N is deduced from the record's type, so the count follows the declared number of slots by
// itself.
template <uint32_t N> ExtensionSlots slots_of(VexelApiExtensionRecord<N> &r_record) {
    return {&r_record.header, r_record.slots, N};
}

// The count is derived from the size: a record of 64 bytes with a 24-byte header gives (64 - 24) /
// 8 = 5 slots. A data field added after the header would be miscounted as a slot and overwritten
// by set_extension_functions.
template <class T> ExtensionSlots slots_of_typed(T &r_record) {
    // The typed records declare the header fields one by one, then only function addresses.
    return {reinterpret_cast<vexel_api_struct *>(&r_record),
            reinterpret_cast<vexel_api_function *>(reinterpret_cast<uint8_t *>(&r_record) + sizeof(vexel_api_struct)),
            (uint32_t)((sizeof(T) - sizeof(vexel_api_struct)) / sizeof(vexel_api_function))};
}

// p_next is untyped because the versions of a family are different types. Whatever is passed must
// begin with the common header, since the cast checks nothing.
void set_header(vexel_api_struct &r_header, vexel_api_type p_type, uint32_t p_major, uint32_t p_minor,
                const void *p_next) {
    r_header.type = p_type;
    r_header.version.major = p_major;
    r_header.version.minor = p_minor;
    r_header.next = static_cast<const vexel_api_struct *>(p_next);
}

// For records that declare the header fields one by one; T must begin with exactly those fields,
// in the header's layout.
template <class T> vexel_api_struct &header_of(T &r_record) { return *reinterpret_cast<vexel_api_struct *>(&r_record); }

// Holds pointers into itself (next links, extension list, slot index), so it must not be copied or
// moved: a copy would still point at the original's records.
struct Table {
    VexelApiTables records;
    ExtensionSlots extension_slots[9];

    Table() {
        // Every slot null (and the padding zero) first: families not built yet stay that way.
        memset(&records, 0, sizeof(records));
        VexelApiTables &t = records;

        // Versions of a family form a chain, oldest first and ended by null: core runs 1.0, 1.1,
        // 1.2, 1.3. A new version has to be linked from its predecessor, or libraries walking the
        // chain never meet it.
        set_header(header_of(t.core_1_0), VEXEL_API_CORE, 1, 0, &t.core_1_1);
        set_header(header_of(t.core_1_1), VEXEL_API_CORE, 1, 1, &t.core_1_2);
        set_header(header_of(t.core_1_2), VEXEL_API_CORE, 1, 2, &t.core_1_3);
        set_header(header_of(t.core_1_3), VEXEL_API_CORE, 1, 3, nullptr);

        set_header(t.nativescript_1_0.header, VEXEL_API_NATIVESCRIPT, 1, 0, &t.nativescript_1_1);
        set_header(t.nativescript_1_1.header, VEXEL_API_NATIVESCRIPT, 1, 1, nullptr);
        set_header(t.pluginscript_1_0.header, VEXEL_API_PLUGINSCRIPT, 1, 0, nullptr);
        set_header(header_of(t.platform_1_1), VEXEL_API_PLATFORM, 1, 1, nullptr);
        set_header(t.arvr_1_1.header, VEXEL_API_ARVR, 1, 1, &t.arvr_1_2);
        set_header(t.arvr_1_2.header, VEXEL_API_ARVR, 1, 2, nullptr);
        set_header(header_of(t.videodecoder_0_1), VEXEL_API_VIDEODECODER, 0, 1, nullptr);
        set_header(t.net_3_1.header, VEXEL_API_NET, 3, 1, &t.net_3_2);
        set_header(t.net_3_2.header, VEXEL_API_NET, 3, 2, nullptr);

        // Lists the first version of each family only; the second versions of nativescript, arvr
        // and net are reached through next. That is how nine extension records make six entries.
        t.extensions[0] = &t.nativescript_1_0.header;
        t.extensions[1] = &t.pluginscript_1_0.header;
        t.extensions[2] = &header_of(t.platform_1_1);
        t.extensions[3] = &t.arvr_1_1.header;
        t.extensions[4] = &header_of(t.videodecoder_0_1);
        t.extensions[5] = &t.net_3_1.header;
        // Must match the entries set above, as it tells a library how far to read the list.
        t.core_1_0.num_extensions = VexelApi::EXTENSION_COUNT;
        t.core_1_0.extensions = t.extensions;

        // Unlike the list above, this index names each version separately, because each has its
        // own slots to fill. All nine entries must be set: find follows the record pointer of each
        // one it passes. Core is left out, so its functions cannot be replaced through
        // set_extension_functions.
        extension_slots[0] = slots_of(t.nativescript_1_0);
        extension_slots[1] = slots_of(t.nativescript_1_1);
        extension_slots[2] = slots_of(t.pluginscript_1_0);
        extension_slots[3] = slots_of_typed(t.platform_1_1);
        extension_slots[4] = slots_of(t.arvr_1_1);
        extension_slots[5] = slots_of(t.arvr_1_2);
        extension_slots[6] = slots_of_typed(t.videodecoder_0_1);
        extension_slots[7] = slots_of(t.net_3_1);
        extension_slots[8] = slots_of(t.net_3_2);

        // These run after the memset, which would wipe their entries. They get the table as an
        // argument and must not ask VexelApi for it: re-entering the initialisation of a
        // function-local static is undefined behaviour.
        vexel_api_fill_globals(t);
        vexel_api_fill_variant(t);
        vexel_api_fill_string(t);
        vexel_api_fill_containers(t);
        vexel_api_fill_pool(t);
        vexel_api_fill_math(t);
    }

    // Matches exactly, with no fallback to a nearby version: net 3.3 gives null although 3.2
    // exists.
    ExtensionSlots *find(vexel_api_type p_type, vexel_api_version p_version) {
        for (ExtensionSlots &slots : extension_slots) {
            const vexel_api_struct *header = slots.record;
            if (header->type == (uint32_t)p_type && header->version.major == p_version.major &&
                header->version.minor == p_version.minor) {
                return &slots;
            }
        }
        return nullptr;
    }
};

Table &get_table() {
    static Table table; // built once, on first use, whichever thread asks first
    return table;
}

} // namespace

// The address stays the same until the program exits, so a library may keep it, and slots filled
// later show up through it.
const vexel_core_api *VexelApi::get_core_api() { return &get_table().records.core_1_0; }

// Every check comes before the first write, so a refused call leaves the record as it was.
Error VexelApi::set_extension_functions(vexel_api_type p_type, vexel_api_version p_version,
                                        const vexel_api_function *p_functions, uint32_t p_count) {
    ExtensionSlots *slots = get_table().find(p_type, p_version);
    ERR_FAIL_COND_V_MSG(!slots, ERR_INVALID_PARAMETER,
                        "The function table has no extension " + itos(p_type) + " of version " +
                            itos(p_version.major) + "." + itos(p_version.minor) + ".");
    // The count must be exact: a record of 6 slots takes neither 5 functions nor 7. Fewer would
    // leave slots unset, and more would write past the record.
    ERR_FAIL_COND_V_MSG(p_count != slots->count, ERR_INVALID_PARAMETER,
                        "Extension " + itos(p_type) + " version " + itos(p_version.major) + "." +
                            itos(p_version.minor) + " has " + itos(slots->count) + " slots, not " + itos(p_count) +
                            ".");
    ERR_FAIL_NULL_V(p_functions, ERR_INVALID_PARAMETER);
    // Functions land by position, so the caller's array must follow the slot order of the record.
    // The copy takes no lock, so it has to be finished before other threads read these slots.
    for (uint32_t i = 0; i < p_count; i++) {
        slots->slots[i] = p_functions[i];
    }
    return OK;
}

// Reports an unknown type or version as 0, without an error, so a caller can probe for a record.
uint32_t VexelApi::get_extension_slot_count(vexel_api_type p_type, vexel_api_version p_version) {
    const ExtensionSlots *slots = get_table().find(p_type, p_version);
    return slots ? slots->count : 0;
}
