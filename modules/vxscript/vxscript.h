#ifndef VEXEL_VXSCRIPT_H
#define VEXEL_VXSCRIPT_H

// The script side of VXScript: the script resource (one compiled class with its functions, members,
// constants and inner classes), the per-object instance, the language object with its global table,
// the value that stands for an engine class in scripts, and the loader of ".vx" source files.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "modules/vxscript/vxscript_function.h"

// An engine class as a script value: `Node`, `Sprite` ... Calling "new" makes an object of it.
class VXScriptNativeClass : public Reference {
    VXCLASS(VXScriptNativeClass, Reference);

    StringName name;

protected:
    static void _bind_methods();

public:
    const StringName &get_name() const { return name; }
    Variant _new();
    Object *instance();
    // The engine class's integer constants (`File.WRITE`), searched up its parents.
    bool _get(const StringName &p_name, Variant &r_ret) const;

    explicit VXScriptNativeClass(const StringName &p_name = StringName()) : name(p_name) {}
};

class VXScriptInstance;

class VXScript : public Script {
    VXCLASS(VXScript, Script);

public:
    // One member variable: its slot in the instance's member vector, accessors and declared type.
    struct MemberSlot {
        int index = 0;
        StringName setter;
        StringName getter;
        VXScriptDataType data_type;
    };

    bool tool = false;
    bool valid = false;

    Ref<VXScriptNativeClass> native;
    Ref<VXScript> base_script;
    VXScript *base_script_ptr = nullptr;
    VXScript *outer_script = nullptr; // the enclosing class of an inner class; not owned

    Map<StringName, MemberSlot> member_indices;
    Set<StringName> members; // declared in this class, not in its bases
    Map<StringName, Variant> constant_map;
    Map<StringName, VXScriptFunction *> method_map;
    Map<StringName, Ref<VXScript>> subclasses;
    Map<StringName, Vector<StringName>> signal_map;
    Map<StringName, PropertyInfo> member_info;
    Map<StringName, Variant> member_default_values;

    VXScriptFunction *implicit_initializer = nullptr; // the member initialisers of this level
    VXScriptFunction *implicit_ready = nullptr;       // the "onready" initialisers of this level
    VXScriptFunction *initializer = nullptr;          // this level's "_init", when declared

    Set<Object *> instances; // guarded by the language lock
    // The calls of this script's functions that yielded and have not resumed (language lock).
    SelfList<VXScriptFunctionState>::List suspended_calls;
    String source;
    String path;
    StringName fully_qualified_name;

    // The functions, members and tables; inner classes stay (their Ref keeps them). Suspended
    // calls are cut loose first: their functions go.
    void clear();
    void _drop_suspended_calls();

    bool can_instance() const override;
    Ref<Script> get_base_script() const override;
    StringName get_instance_base_type() const override;
    ScriptInstance *instance_create(Object *p_this) override;
    bool instance_has(const Object *p_this) const override;
    bool has_source_code() const override { return !source.empty(); }
    String get_source_code() const override { return source; }
    void set_source_code(const String &p_code) override { source = p_code; }
    Error reload(bool p_keep_state = false) override;
    bool is_tool() const override { return tool; }
    ScriptLanguage *get_language() const override;
    bool has_script_signal(const StringName &p_signal) const override;
    void get_script_signal_list(List<MethodInfo> *r_signals) const override;
    bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
    void get_script_method_list(List<MethodInfo> *p_list) const override;
    void get_script_property_list(List<PropertyInfo> *p_list) const override;
    void fill_constant_map(Map<StringName, Variant> &p_map) const override;

    // Static functions and constants are reached through the script value itself.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;

    void set_script_path(const String &p_path) { path = p_path; }
    // Whether this thread is loading the script at p_path right now (a base that names it again
    // would recurse without end).
    static bool is_loading(const String &p_path);
    Error load_source_code(const String &p_path);
    // Reads and compiles a compiled token buffer (".vxc") or an encrypted one (".vxe").
    Error load_byte_code(const String &p_path);
    // The compiled token buffer of the current source text.
    Vector<uint8_t> get_as_byte_code() const;
    // How messages name the script: its path, or "Name (file)" for a script stored in another file.
    String get_debug_path() const;

    VXScript();
    ~VXScript() override;

protected:
    bool _get(const StringName &p_name, Variant &r_ret) const;
    static void _bind_methods();
};

class VXScriptInstance : public ScriptInstance {
public:
    Object *owner = nullptr;
    Ref<VXScript> script;
    Vector<Variant> members;
    bool base_ref = false;
    // The suspended calls that ran on this instance (language lock).
    SelfList<VXScriptFunctionState>::List pending_calls;

    bool set(const StringName &p_name, const Variant &p_value) override;
    bool get(const StringName &p_name, Variant &r_ret) const override;
    void get_property_list(List<PropertyInfo> *p_properties) const override;
    void get_method_list(List<MethodInfo> *p_list) const override;
    bool has_method(const StringName &p_method) const override;
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
    void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
    void notification(int p_notification) override;
    String to_string(bool *r_valid) override;
    Ref<Script> get_script() const override;
    ScriptLanguage *get_language() override;

    ~VXScriptInstance() override;
};

class VXScriptLanguage : public ScriptLanguage {
    static VXScriptLanguage *singleton;

    Map<StringName, int> globals;
    Vector<uint8_t> script_cipher_key;

public:
    Vector<Variant> global_array; // read by the machine's global addressing
    Mutex lock;                   // guards every script's set of instances

    static VXScriptLanguage *get_singleton() { return singleton; }

    String get_name() const override { return "VXScript"; }
    void init() override;
    void finish() override;
    void add_global_constant(const StringName &p_variable, const Variant &p_value) override;

    // The index of a global name, or -1.
    int get_global_index(const StringName &p_name) const;
    const Map<StringName, int> &get_global_map() const { return globals; }
    void add_global(const StringName &p_name, const Variant &p_value);

    String get_extension() const { return "vx"; }

    // The 32-byte key of encrypted scripts: the build's (VEXEL_SCRIPT_CIPHER_KEY) unless an
    // embedder sets another; empty when there is none. Never printed.
    const Vector<uint8_t> &get_script_cipher_key() const { return script_cipher_key; }
    void set_script_cipher_key(const Vector<uint8_t> &p_key) { script_cipher_key = p_key; }

    VXScriptLanguage();
    ~VXScriptLanguage() override;
};

class ResourceFormatLoaderVXScript : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderVXScript, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
    void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
};

// Writes a script's source text back to its file (through a temporary file, renamed over it).
class ResourceFormatSaverVXScript : public ResourceFormatSaver {
    VXCLASS(ResourceFormatSaverVXScript, ResourceFormatSaver);

public:
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

#endif // VEXEL_VXSCRIPT_H
