// The global functions of the native function table (core 1.0 slots 730-743, 1.1 slot 29, 1.2
// slots 15-17) and the platform and video decoder extensions: objects, singletons, bound methods,
// class constructors, global constants, native call types, memory, printing, object identity.
#include "modules/vxnative/vexel_api.h"

#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/global_constants.h"
#include "core/io/file_access.h"
#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "core/object/object.h"
#include "core/object/object_hold.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/string/print_string.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"
#include "modules/vxnative/vexel_api_records.h"
#include "modules/vxnative/vxnative.h"

#include <cstring>

namespace {

// -- Objects, singletons, bound methods, classes ---------------------------------------------------------

void object_destroy(vexel_object *p_o) {
    Object *object = static_cast<Object *>(p_o);
    ERR_FAIL_NULL(object);
    // A Reference that holders still count is refused (they would point at freed memory);
    // everything else goes the way memdelete takes it, predelete handlers included.
    (void)object->_free(); // a refusal is reported inside
}

// The name is looked up on the Engine object, so a call made while no Engine exists is reported
// and gives null.
vexel_object *global_get_singleton(const char *p_name) {
    const Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL_V(engine, nullptr);
    return engine->get_singleton_object(String(p_name));
}

// The result is the handle that method_bind_ptrcall and method_bind_call take back; both report a
// null one instead of calling through it.
vexel_method_bind *method_bind_get_method(const char *p_classname, const char *p_methodname) {
    return ClassDB::get_method(StringName(p_classname), StringName(p_methodname));
}

// Arguments and result travel as raw pointers with no count or type beside them, so the caller
// must match the method's signature exactly. method_bind_call is the form that takes a count and
// reports call errors.
void method_bind_ptrcall(vexel_method_bind *p_method_bind, vexel_object *p_instance, const void **p_args,
                         void *p_ret) {
    MethodBind *bind = static_cast<MethodBind *>(p_method_bind);
    ERR_FAIL_NULL(bind);
    Object *object = static_cast<Object *>(p_instance);
    const ObjectHold hold(object); // the method may free it, as a call by name may
    bind->ptrcall(object, p_args, p_ret);
}

vexel_variant method_bind_call(vexel_method_bind *p_method_bind, vexel_object *p_instance,
                               const vexel_variant **p_args, const vexel_int p_arg_count,
                               vexel_variant_call_error *r_error) {
    MethodBind *bind = static_cast<MethodBind *>(p_method_bind);
    ERR_FAIL_NULL_V(bind, vexel_api_record<vexel_variant>(Variant()));
    // Presents the library's records to the engine as Variant pointers. It has to live until the
    // call returns, and is_valid() must be asked before get() is used.
    const VexelApiArgs<Variant, vexel_variant> args(p_args, p_arg_count);
    ERR_FAIL_COND_V(!args.is_valid(), vexel_api_record<vexel_variant>(Variant()));
    Variant::CallError error;
    Object *object = static_cast<Object *>(p_instance);
    // Declared before the call so that it spans it, for the same reason as in method_bind_ptrcall.
    const ObjectHold hold(object);
    Variant result = bind->call(object, args.get(), p_arg_count, error);
    // The error record is optional, and it is written only once the call has been made.
    if (r_error) {
        // A byte copy, so Variant::CallError and vexel_variant_call_error must keep the same
        // layout; a field changed in one has to be changed in the other.
        memcpy(r_error, &error, sizeof(*r_error));
    }
    return vexel_api_record<vexel_variant>(std::move(result));
}

// The engine's creation function is handed out under the library's function type without a
// wrapper, so the two signatures must stay call-compatible.
vexel_class_constructor get_class_constructor(const char *p_classname) {
    return reinterpret_cast<vexel_class_constructor>(ClassDB::get_creation_func(StringName(p_classname)));
}

// Builds a new Dictionary on every call, so a library should keep the result instead of asking
// repeatedly.
vexel_dictionary get_global_constants() {
    Dictionary constants;
    const int count = GlobalConstants::get_global_constant_count();
    for (int i = 0; i < count; i++) {
        // Keys are Strings, and the value is widened to int64_t to be stored as an integer
        // Variant. Should a name occur twice, the later value stays.
        constants[String(GlobalConstants::get_global_constant_name(i))] =
            (int64_t)GlobalConstants::get_global_constant_value(i);
    }
    return vexel_api_record<vexel_dictionary>(std::move(constants));
}

void register_native_call_type(const char *p_call_type, vexel_native_call_cb p_callback) {
    VXNative::register_native_call_type(StringName(p_call_type), p_callback);
}

// -- Memory and printing -------------------------------------------------------------------------------

void *memory_alloc(const vexel_int p_bytes) { return Memory::alloc_static((size_t)(int64_t)p_bytes); }

// The count is widened with its sign before it becomes a size, so -1 turns into the largest size_t
// and not into a small request.
void *memory_realloc(void *p_ptr, const vexel_int p_bytes) {
    return Memory::realloc_static(p_ptr, (size_t)(int64_t)p_bytes);
}

// Takes back what memory_alloc and memory_realloc returned; all three must stay on the same Memory
// functions, since a block from another allocator cannot be released here.
void memory_free(void *p_ptr) { Memory::free_static(p_ptr); }

// The table puts the description first, while the engine's reporter wants function, file and line
// before it, hence the reordering. print_warning differs only in the handler type.
void print_error(const char *p_description, const char *p_function, const char *p_file, vexel_int p_line) {
    _err_print_error(p_function, p_file, p_line, p_description, "", ERR_HANDLER_ERROR);
}

void print_warning(const char *p_description, const char *p_function, const char *p_file, vexel_int p_line) {
    _err_print_error(p_function, p_file, p_line, p_description, "", ERR_HANDLER_WARNING);
}

void print(const vexel_string *p_message) { print_line(*VexelApiIn<String>(p_message)); }

// -- Object identity (core 1.1, 1.2) --------------------------------------------------------------------

vexel_bool is_instance_valid(const vexel_object *p_object) {
    // The pointer may belong to an object already freed, so it is only handed on for validation
    // and not dereferenced here. The const_cast merely fits the engine's parameter type.
    return ObjectDB::instance_validate(static_cast<Object *>(const_cast<vexel_object *>(p_object)));
}

// The tag is meant to be passed to object_cast_to as p_class_tag.
void *get_class_tag(const vexel_string_name *p_class) {
    return ClassDB::get_class_marker(*VexelApiIn<StringName>(p_class));
}

// Returns the same pointer when the class matches, and null for a null object or another class.
// The object must be alive, since it is asked about its own class.
vexel_object *object_cast_to(const vexel_object *p_object, void *p_class_tag) {
    Object *object = static_cast<Object *>(const_cast<vexel_object *>(p_object));
    if (!object) {
        return nullptr;
    }
    return object->is_class_ptr(p_class_tag) ? object : nullptr;
}

vexel_object *instance_from_id(uint64_t p_instance_id) { return ObjectDB::get_instance((ObjectID)p_instance_id); }

// -- Platform extension ---------------------------------------------------------------------------------

void *platform_reserved() { return nullptr; }

// -- Video decoder extension ----------------------------------------------------------------------------

vexel_int videodecoder_file_read(void *p_file, uint8_t *p_buffer, vexel_int p_size) {
    FileAccess *file = static_cast<FileAccess *>(p_file);
    // A null file gives -1 without an error report; a negative size gives the same result but is
    // reported.
    if (!file) {
        return -1;
    }
    // A negative size would read as a huge one, past the end of the library's buffer.
    ERR_FAIL_COND_V(p_size < 0, -1);
    return (vexel_int)file->get_buffer(p_buffer, (uint64_t)p_size);
}

int64_t videodecoder_file_seek(void *p_file, int64_t p_offset, vexel_int p_whence) {
    FileAccess *file = static_cast<FileAccess *>(p_file);
    if (!file) {
        return -1;
    }
    const uint64_t length = file->get_len();
    // |offset| for negative offsets, without negating the lowest value.
    const uint64_t back = p_offset < 0 ? (uint64_t)0 - (uint64_t)p_offset : 0;
    switch (p_whence) {
        // Absolute position. In a file of 100 bytes, 100 is accepted as the end and 101 gives -1;
        // a refusal returns before any seek, so the position is unchanged.
        case 0:
            // A negative target is outside the file as much as one past its end.
            if (p_offset < 0 || (uint64_t)p_offset > length) {
                return -1;
            }
            file->seek((uint64_t)p_offset);
            break;
        case 1: {
            const uint64_t position = file->get_position();
            if (back > position) {
                return -1;
            }
            // Unsigned addition wraps, so a negative offset subtracts: from position 10, an offset
            // of -4 arrives at 6. The check above keeps the result from passing below 0.
            file->seek(position + (uint64_t)p_offset);
            break;
        }
        case 2:
            if (back > length) {
                return -1;
            }
            // Relative to the end: with 100 bytes, -100 lands on 0 and -101 has already been
            // refused.
            file->seek_end(p_offset);
            break;
        default:
            // Any other p_whence is a length query and leaves the position alone.
            return (int64_t)length;
    }
    return (int64_t)file->get_position();
}

struct VideoDecoderEntry {
    // Borrowed from the library and kept until the process ends, so the structure must stay valid
    // that long. The name and extensions are the engine's own copies.
    const vexel_videodecoder_interface *interface = nullptr;
    String name;
    Vector<String> extensions;
};

// Registered decoders in registration order and extension -> index; kept until the process ends.
struct VideoDecoderRegistry {
    Mutex mutex;
    Vector<VideoDecoderEntry> decoders;
    // The values are positions in `decoders`. They stay correct because entries are only ever
    // appended.
    Map<String, int> extensions;
};

// A function-local static is built on first use, and the language guarantees that concurrent first
// calls build it once.
VideoDecoderRegistry &video_decoders() {
    static VideoDecoderRegistry registry;
    return registry;
}

void videodecoder_register_decoder(const vexel_videodecoder_interface *p_interface) {
    ERR_FAIL_NULL(p_interface);
    // Only the two callbacks used during registration are required here.
    ERR_FAIL_NULL(p_interface->get_decoder_name);
    ERR_FAIL_NULL(p_interface->get_extension_list);

    // The library is asked before the registry is locked: it may call into the engine.
    VideoDecoderEntry entry;
    entry.interface = p_interface;
    entry.name = String(p_interface->get_decoder_name());
    // Starts at 0 so that a library which leaves the count unwritten registers a decoder without
    // extensions. A null list is accepted in that case, but not with a positive count.
    int32_t count = 0;
    const char **list = p_interface->get_extension_list(&count);
    ERR_FAIL_COND(count > 0 && !list);
    for (int32_t i = 0; i < count; i++) {
        entry.extensions.push_back(String(list[i]));
    }

    VideoDecoderRegistry &registry = video_decoders();
    MutexLock lock(registry.mutex);
    // The position the new entry will take once appended: with two decoders registered it is 2.
    // The lock is held until after the append, so no other registration can claim the same index.
    const int index = registry.decoders.size();
    for (int i = 0; i < entry.extensions.size(); i++) {
        registry.extensions[entry.extensions[i]] = index; // a later decoder takes the extension over
    }
    // A decoder whose extensions were all taken over stays in the list and can still be reached by
    // index.
    registry.decoders.push_back(entry);
}

} // namespace

int VexelVideoDecoders::find_decoder(const String &p_extension) {
    VideoDecoderRegistry &registry = video_decoders();
    MutexLock lock(registry.mutex);
    const Map<String, int>::Element *found = registry.extensions.find(p_extension);
    // The index remains usable after the lock is released, since decoders are not removed.
    return found ? found->get() : -1;
}

int VexelVideoDecoders::get_decoder_count() {
    VideoDecoderRegistry &registry = video_decoders();
    MutexLock lock(registry.mutex);
    return registry.decoders.size();
}

const vexel_videodecoder_interface *VexelVideoDecoders::get_decoder_interface(int p_index) {
    VideoDecoderRegistry &registry = video_decoders();
    MutexLock lock(registry.mutex);
    ERR_FAIL_INDEX_V(p_index, registry.decoders.size(), nullptr);
    // Hands out the library's own pointer, not a copy of the structure.
    return registry.decoders[p_index].interface;
}

// Returned by value, so the caller holds its own String once the lock is gone; an index outside
// the list gives an empty one.
String VexelVideoDecoders::get_decoder_name(int p_index) {
    VideoDecoderRegistry &registry = video_decoders();
    MutexLock lock(registry.mutex);
    ERR_FAIL_INDEX_V(p_index, registry.decoders.size(), String());
    return registry.decoders[p_index].name;
}

// Written out slot by slot because some functions have names that differ from their slots, such as
// memory_alloc for vexel_alloc.
void vexel_api_fill_globals(VexelApiTables &r_tables) {
    vexel_core_api &core = r_tables.core_1_0;
    core.vexel_object_destroy = object_destroy;
    core.vexel_global_get_singleton = global_get_singleton;
    core.vexel_method_bind_get_method = method_bind_get_method;
    core.vexel_method_bind_ptrcall = method_bind_ptrcall;
    core.vexel_method_bind_call = method_bind_call;
    core.vexel_get_class_constructor = get_class_constructor;
    core.vexel_get_global_constants = get_global_constants;
    core.vexel_register_native_call_type = register_native_call_type;
    core.vexel_alloc = memory_alloc;
    core.vexel_realloc = memory_realloc;
    core.vexel_free = memory_free;
    core.vexel_print_error = print_error;
    core.vexel_print_warning = print_warning;
    core.vexel_print = print;

    r_tables.core_1_1.vexel_is_instance_valid = is_instance_valid;
    r_tables.core_1_2.vexel_get_class_tag = get_class_tag;
    r_tables.core_1_2.vexel_object_cast_to = object_cast_to;
    r_tables.core_1_2.vexel_instance_from_id = instance_from_id;

    // The reserved slots get a real function, so a call through one returns null instead of
    // jumping through an empty pointer.
    r_tables.platform_1_1.vexel_platform_reserved_0 = platform_reserved;
    r_tables.platform_1_1.vexel_platform_reserved_1 = platform_reserved;
    r_tables.platform_1_1.vexel_platform_reserved_2 = platform_reserved;
    r_tables.platform_1_1.vexel_platform_reserved_3 = platform_reserved;

    r_tables.videodecoder_0_1.vexel_videodecoder_file_read = videodecoder_file_read;
    r_tables.videodecoder_0_1.vexel_videodecoder_file_seek = videodecoder_file_seek;
    r_tables.videodecoder_0_1.vexel_videodecoder_register_decoder = videodecoder_register_decoder;
}
