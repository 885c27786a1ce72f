#include "core/string/string_name.h"

#include <cstring>

#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/string/print_string.h"

StringName::_Data *StringName::_table[STRING_TABLE_LEN] = {};
std::atomic<bool> StringName::configured{false};

namespace {

// The table's lock. Constant-initialised and never destroyed, so names made by static
// constructors and dropped by static destructors always find it usable.
union TableMutex {
    Mutex mutex;
    constexpr TableMutex() : mutex() {}
    ~TableMutex() {}
};
TableMutex table_mutex;

// The caches that keep a name (StringName::Cached), under table_mutex.
StringName::Cached *kept_caches = nullptr;

// Text equality between a record and the input, without building a String for static texts.
bool _record_has_text(const char *p_cname, const String &p_name, const String &p_text) {
    return p_cname ? (p_text == p_cname) : (p_name == p_text);
}

bool _record_has_text(const char *p_cname, const String &p_name, const char *p_text) {
    return p_cname ? (strcmp(p_cname, p_text) == 0) : (p_name == p_text);
}

} // namespace

template <class T> StringName::_Data *StringName::_find_and_ref(uint32_t p_hash, const T &p_text) {
    for (_Data *d = _table[p_hash & STRING_TABLE_MASK]; d; d = d->next) {
        if (d->hash != p_hash || !_record_has_text(d->cname, d->name, p_text)) {
            continue;
        }
        // A refused reference means the record is on its way out: its text gets a fresh record.
        return d->refcount.ref() ? d : nullptr;
    }
    return nullptr;
}

StringName::_Data *StringName::_add_record(uint32_t p_hash, const char *p_cname, const String &p_name) {
    _Data *d = memnew(_Data);
    if (!d) {
        return nullptr; // out of memory, reported by the allocator: the name stays empty
    }
    d->refcount.init();
    d->cname = p_cname;
    d->name = p_name;
    d->hash = p_hash;
    d->idx = p_hash & STRING_TABLE_MASK;
    d->prev = nullptr;
    d->next = _table[d->idx];
    if (d->next) {
        d->next->prev = d;
    }
    _table[d->idx] = d;
    return d;
}

void StringName::setup() {
    ERR_FAIL_COND(configured);
    // Records that outlived an earlier shut-down stay in the table: their names keep working, and a
    // new name of the same text finds them.
    configured = true;
}

StringName StringName::_fill(Cached &r_cache, const char *p_text) {
    StringName name = _scs_create(p_text); // reports when the table is closed: nothing is kept then
    if (!name._data) {
        return name;
    }
    MutexLock lock(table_mutex.mutex);
    if (!r_cache.data.load(std::memory_order_relaxed)) {
        name._data->refcount.ref_held(); // the cache's own count
        r_cache.next = kept_caches;
        kept_caches = &r_cache;
        r_cache.data.store(name._data, std::memory_order_release);
    }
    return name;
}

void StringName::cleanup() {
    MutexLock lock(table_mutex.mutex); // recursive: a record freed below takes it again

    // The cached names go first: they belong to the table's life, not to a holder that outlives it.
    while (kept_caches) {
        Cached *cache = kept_caches;
        kept_caches = cache->next;
        cache->next = nullptr;
        StringName kept;
        kept._data = cache->data.exchange(nullptr, std::memory_order_acq_rel);
        kept.unref(); // the cache's count, while the table is still open
    }

    const OS *os = OS::get_singleton();
    const bool verbose = os && os->is_stdout_verbose();
    int lost_strings = 0;
    for (int i = 0; i < STRING_TABLE_LEN; i++) {
        for (const _Data *d = _table[i]; d; d = d->next) {
            lost_strings++;
            if (verbose) {
                print_line("Orphan StringName: " + d->get_name());
            }
        }
    }
    if (lost_strings) {
        print_verbose("StringName: " + itos(lost_strings) + " unclaimed string names at exit.");
    }
    // Closed: no new name until the next setup. A record still listed has holders and stays until
    // the last of them lets go, so a name that outlives the table (or a restart) never reads a
    // freed record.
    configured = false;
}

void StringName::_remove_record(_Data *d) {
    MutexLock lock(table_mutex.mutex);

    if (d->prev) {
        d->prev->next = d->next;
    } else if (_table[d->idx] == d) {
        _table[d->idx] = d->next;
    } else {
        // Not the head it should be: the slot keeps its own chain rather than losing it.
        ERR_PRINT("BUG!");
    }
    if (d->next) {
        d->next->prev = d->prev;
    }
    memdelete(d);
}

void StringName::_unref_unconfigured() {
    _Data *d = _data;
    _data = nullptr;
    if (d && d->refcount.unref()) {
        _remove_record(d);
    }
    // Outside the table's life the release still happens (above), and is reported: static data
    // should let go of its names before shut-down.
    _err_print_error("unref", __FILE__, __LINE__, "Condition \"!configured\" is true.");
}

void StringName::_report_copy_unconfigured() {
    _err_print_error("StringName", __FILE__, __LINE__, "Condition \"!configured\" is true.");
}

StringName::StringName(const char *p_name) {
    ERR_FAIL_COND(!configured);
    if (!p_name || p_name[0] == 0) {
        return;
    }

    const uint32_t hash = String::hash(p_name);
    MutexLock lock(table_mutex.mutex);
    _data = _find_and_ref(hash, p_name);
    if (_data) {
        return;
    }

    _data = _add_record(hash, nullptr, String(p_name));
}

StringName::StringName(const StaticCString &p_static_string) {
    ERR_FAIL_COND(!configured);
    ERR_FAIL_COND(!p_static_string.ptr || !p_static_string.ptr[0]);

    const uint32_t hash = String::hash(p_static_string.ptr);
    MutexLock lock(table_mutex.mutex);
    _data = _find_and_ref(hash, p_static_string.ptr);
    if (_data) {
        return;
    }

    _data = _add_record(hash, p_static_string.ptr, String());
}

StringName::StringName(const String &p_name) {
    ERR_FAIL_COND(!configured);
    if (p_name.empty()) {
        return;
    }

    const uint32_t hash = p_name.hash();
    MutexLock lock(table_mutex.mutex);
    _data = _find_and_ref(hash, p_name);
    if (_data) {
        return;
    }

    _data = _add_record(hash, nullptr, p_name);
}

StringName::operator String() const {
    if (!_data) {
        return String();
    }
    return _data->get_name();
}

bool StringName::operator==(const String &p_name) const {
    if (!_data) {
        return p_name.empty();
    }
    return _record_has_text(_data->cname, _data->name, p_name);
}

bool StringName::operator==(const char *p_name) const {
    if (!p_name) {
        p_name = "";
    }
    if (!_data) {
        return p_name[0] == 0;
    }
    return _record_has_text(_data->cname, _data->name, p_name);
}

bool StringName::AlphabeticalLess::operator()(const StringName &p_a, const StringName &p_b) const {
    // Each side is either bytes (a static text, zero-extended) or code units; the empty name is "".
    struct Text {
        const char *bytes = nullptr;
        const CharType *units = nullptr;
        int length = 0;

        explicit Text(const StringName::_Data *p_data) {
            if (!p_data) {
                return;
            }
            if (p_data->cname) {
                bytes = p_data->cname;
                length = (int)strlen(p_data->cname);
            } else {
                units = p_data->name.c_str();
                length = p_data->name.length();
            }
        }
        CharType at(int p_index) const { return bytes ? (CharType)(unsigned char)bytes[p_index] : units[p_index]; }
    };

    const Text a(p_a._data);
    const Text b(p_b._data);
    const int common = MIN(a.length, b.length);
    for (int i = 0; i < common; i++) {
        const CharType ca = a.at(i);
        const CharType cb = b.at(i);
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.length < b.length;
}
