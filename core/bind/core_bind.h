#ifndef VEXEL_CORE_BIND_H
#define VEXEL_CORE_BIND_H

// The script-facing wrappers of the core services. Scripts see each class without its leading
// underscore (_File is File). A wrapper holds no state beyond the one engine object it may hold:
// it looks the core service up at call time, checks arguments, converts records into dictionaries
// and forwards. A wrapper that holds an object checks it at the start of each method and reports a
// fixed message with a neutral result when there is none.
//
// Registration: register_core_types registers _File, _Directory, _Thread, _Mutex, _Semaphore and
// JSONParseResult and creates the one _Marshalls and _JSON objects; register_core_singletons
// registers their classes and publishes them as "Marshalls" and "JSON".

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/object/reference.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/templates/pool_vector.h"

#include <atomic>
#include <pthread.h>

// -- Files --------------------------------------------------------------------------------------------

class _File : public Reference {
    VXCLASS(_File, Reference);

    FileAccess *f = nullptr; // owned; null while closed
    bool big_endian = false;

    void _release();

protected:
    static void _bind_methods();

public:
    enum ModeFlags {
        READ = 1,
        WRITE = 2,
        READ_WRITE = 3,
        WRITE_READ = 7,
    };

    enum CompressionMode {
        COMPRESSION_FASTLZ = 0,
        COMPRESSION_DEFLATE = 1,
        COMPRESSION_ZSTD = 2,
        COMPRESSION_GZIP = 3,
    };

    Error open_encrypted(const String &p_path, ModeFlags p_mode_flags, const PoolVector<uint8_t> &p_key);
    Error open_encrypted_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass);
    Error open_compressed(const String &p_path, ModeFlags p_mode_flags, CompressionMode p_compress_mode = COMPRESSION_FASTLZ);
    // Closes the file held before, then opens p_path.
    Error open(const String &p_path, ModeFlags p_mode_flags);
    void flush();
    void close();
    bool is_open() const { return f != nullptr; }
    String get_path() const;
    String get_path_absolute() const;

    void seek(int64_t p_position); // a negative position is refused
    void seek_end(int64_t p_position = 0);
    uint64_t get_position() const;
    uint64_t get_len() const;
    bool eof_reached() const;

    uint8_t get_8() const;
    uint16_t get_16() const;
    uint32_t get_32() const;
    uint64_t get_64() const;
    float get_float() const;
    double get_double() const;
    real_t get_real() const;
    // At most p_length bytes; fewer at the end of the file.
    PoolVector<uint8_t> get_buffer(int64_t p_length) const;
    String get_line() const;
    Vector<String> get_csv_line(const String &p_delim = ",") const;
    // The whole file as UTF-8, the position left where it was.
    String get_as_text() const;
    String get_md5(const String &p_path) const;
    String get_sha256(const String &p_path) const;

    void set_endian_swap(bool p_swap);
    bool get_endian_swap() { return big_endian; }
    // ERR_UNCONFIGURED while closed.
    Error get_error() const;

    // A u32 byte count, then the binary Variant encoding.
    Variant get_var(bool p_allow_objects = false) const;
    void store_var(const Variant &p_var, bool p_full_objects = false);

    void store_8(uint8_t p_dest);
    void store_16(uint16_t p_dest);
    void store_32(uint32_t p_dest);
    void store_64(uint64_t p_dest);
    void store_float(float p_dest);
    void store_double(double p_dest);
    void store_real(real_t p_real);
    void store_buffer(const PoolVector<uint8_t> &p_buffer);
    void store_string(const String &p_string);
    void store_line(const String &p_string);
    void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
    virtual void store_pascal_string(const String &p_string);
    virtual String get_pascal_string();

    bool file_exists(const String &p_name) const;
    uint64_t get_modified_time(const String &p_file) const;

    _File() {}
    ~_File() override;
};

class _Directory : public Reference {
    VXCLASS(_Directory, Reference);

    DirAccess *d = nullptr; // owned
    bool _list_skip_navigational = false;
    bool _list_skip_hidden = false;

protected:
    static void _bind_methods();

public:
    // Replaces the held directory object only when p_path opens.
    Error open(const String &p_path);

    Error list_dir_begin(bool p_skip_navigational = false, bool p_skip_hidden = false);
    String get_next();
    bool current_is_dir() const;
    void list_dir_end();

    int get_drive_count();
    String get_drive(int p_drive);
    int get_current_drive();

    Error change_dir(String p_dir);
    String get_current_dir();
    // Absolute paths are handled by a temporary object of the path's kind; the held one stays.
    Error make_dir(String p_dir);
    Error make_dir_recursive(String p_dir);

    bool file_exists(String p_file);
    bool dir_exists(String p_dir);

    uint64_t get_space_left(); // a multiple of 1024

    Error copy(String p_from, String p_to);
    Error rename(String p_from, String p_to);
    Error remove(String p_name);

    _Directory();
    ~_Directory() override;
};

// -- Marshalling and JSON -----------------------------------------------------------------------------

class _Marshalls : public Object {
    VXCLASS(_Marshalls, Object);

    static _Marshalls *singleton;

protected:
    static void _bind_methods();

public:
    static _Marshalls *get_singleton() { return singleton; }

    String variant_to_base64(const Variant &p_var, bool p_full_objects = false);
    Variant base64_to_variant(const String &p_str, bool p_allow_objects = false);
    String raw_to_base64(const PoolVector<uint8_t> &p_arr);
    PoolVector<uint8_t> base64_to_raw(const String &p_str);
    String utf8_to_base64(const String &p_str);
    String base64_to_utf8(const String &p_str);

    _Marshalls() { singleton = this; }
    ~_Marshalls() override { singleton = nullptr; }
};

class JSONParseResult : public Reference {
    VXCLASS(JSONParseResult, Reference);

    Error error = OK;
    String error_string;
    int error_line = -1;
    Variant result;

protected:
    static void _bind_methods();

public:
    void set_error(Error p_error) { error = p_error; }
    Error get_error() const { return error; }
    void set_error_string(const String &p_error_string) { error_string = p_error_string; }
    String get_error_string() const { return error_string; }
    void set_error_line(int p_error_line) { error_line = p_error_line; }
    int get_error_line() const { return error_line; }
    void set_result(const Variant &p_result) { result = p_result; }
    Variant get_result() const { return result; }

    JSONParseResult() {}
};

class _JSON : public Object {
    VXCLASS(_JSON, Object);

    static _JSON *singleton;

protected:
    static void _bind_methods();

public:
    static _JSON *get_singleton() { return singleton; }

    String print(const Variant &p_value, const String &p_indent = "", bool p_sort_keys = false);
    // A failed parse is reported once and described by the result.
    Ref<JSONParseResult> parse(const String &p_json);

    _JSON() { singleton = this; }
    ~_JSON() override {
        if (singleton == this) {
            singleton = nullptr;
        }
    }
};

// -- Threads and locks --------------------------------------------------------------------------------

class _Thread : public Reference {
    VXCLASS(_Thread, Reference);

protected:
    Variant ret;
    Variant userdata;
    std::atomic<bool> running{false};
    ObjectID target_instance_id = 0;
    StringName target_method;
    Thread thread;

    static void _bind_methods();
    static void _start_func(void *p_userdata);

public:
    enum Priority {
        PRIORITY_LOW,
        PRIORITY_NORMAL,
        PRIORITY_HIGH,
        PRIORITY_MAX
    };

    // Runs p_method of p_instance on a new thread; refused while a started thread is not joined.
    Error start(Object *p_instance, const StringName &p_method, const Variant &p_userdata = Variant(),
                Priority p_priority = PRIORITY_NORMAL);
    String get_id() const;
    bool is_active() const;
    bool is_alive() const { return running.load(); }
    // Joins the thread and answers the method's return value. Refused on the thread itself.
    Variant wait_to_finish();

    _Thread() {}
    ~_Thread() override;
};

// A recursive lock. Its own system mutex rather than the engine's Mutex, which ends the process
// on a failed call: a script unlocking a mutex it does not hold must not do that.
class _Mutex : public Reference {
    VXCLASS(_Mutex, Reference);

    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

protected:
    static void _bind_methods();

public:
    void lock();
    // ERR_BUSY while another thread holds it.
    Error try_lock();
    // Releases one level; by a thread that does not hold the mutex it has no effect.
    void unlock();

    _Mutex() {}
    ~_Mutex() override { pthread_mutex_destroy(&mutex); }
};

class _Semaphore : public Reference {
    VXCLASS(_Semaphore, Reference);

    Semaphore semaphore;

protected:
    static void _bind_methods();

public:
    Error wait();
    Error post();
    Error try_wait();
};

VARIANT_ENUM_CAST(_File::ModeFlags)
VARIANT_ENUM_CAST(_File::CompressionMode)
VARIANT_ENUM_CAST(_Thread::Priority)

#endif // VEXEL_CORE_BIND_H
