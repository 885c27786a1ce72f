#include "core/dictionary.h"

#include "core/array.h"
#include "core/hash_map.h"
#include "core/os/memory.h"
#include "core/safe_refcount.h"
#include "core/variant.h"

// The body: an insertion-ordered list of entries, and a hash table from key to list entry. The table
// only finds entries; the list carries the order. The key lives in the table element and the entry
// points at it, so nothing is stored twice.
struct DictionaryEntry {
    const Variant *key = nullptr; // the key inside the table element
    Variant value;
};

typedef List<DictionaryEntry> DictionaryList;

class DictionaryPrivate {
public:
    SafeRefCount refcount; // handles sharing the body; 1 at creation
    DictionaryList list;   // entries in insertion order; destroyed after the table
    HashMap<Variant, DictionaryList::Element *, VariantHasher, VariantComparator> table;

    _FORCE_INLINE_ DictionaryList::Element *lookup(const Variant &p_key) const {
        DictionaryList::Element *const *found = table.getptr(p_key);
        return found ? *found : nullptr;
    }
};

void Dictionary::get_key_list(List<Variant> *p_keys) const {
    if (!_p) {
        return;
    }
    for (const DictionaryList::Element *E = _p->list.front(); E; E = E->next()) {
        p_keys->push_back(*E->get().key);
    }
}

Variant &Dictionary::operator[](const Variant &p_key) {
    // Where the value goes when no entry could be made: the failure is reported and the caller's
    // write lands in this scratch value instead of the dictionary.
    static thread_local Variant scratch;

    if (unlikely(!_p)) {
        ERR_PRINT("The dictionary has no body: the value is not stored.");
        scratch = Variant();
        return scratch;
    }

    DictionaryList::Element *entry = _p->lookup(p_key);
    if (entry) {
        return entry->get().value;
    }

    entry = _p->list.push_back(DictionaryEntry());
    if (unlikely(!entry)) { // reported by the allocator
        scratch = Variant();
        return scratch;
    }
    auto *element = _p->table.set(p_key, entry);
    if (unlikely(!element)) { // reported by the table; nothing was inserted
        _p->list.erase(entry);
        scratch = Variant();
        return scratch;
    }
    entry->get().key = &element->key();
    return entry->get().value;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
    if (!_p) {
        return nullptr;
    }
    const DictionaryList::Element *entry = _p->lookup(p_key);
    return entry ? &entry->get().value : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
    if (!_p) {
        return nullptr;
    }
    DictionaryList::Element *entry = _p->lookup(p_key);
    return entry ? &entry->get().value : nullptr;
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
    const Variant *value = getptr(p_key);
    return value ? *value : p_default;
}

Variant Dictionary::value_or_nil(const Variant &p_key) const {
    const Variant *value = getptr(p_key);
    return value ? *value : Variant();
}

int Dictionary::size() const {
    return _p ? _p->list.size() : 0;
}

bool Dictionary::empty() const {
    return size() == 0;
}

void Dictionary::clear() {
    if (!_p) {
        return;
    }
    _p->table.clear();
    _p->list.clear();
}

void Dictionary::merge(const Dictionary &p_dictionary, bool p_overwrite) {
    if (!_p || !p_dictionary._p) {
        return;
    }
    for (const DictionaryList::Element *E = p_dictionary._p->list.front(); E; E = E->next()) {
        const Variant &key = *E->get().key;
        if (!p_overwrite && has(key)) {
            continue;
        }
        (*this)[key] = E->get().value;
    }
}

bool Dictionary::has(const Variant &p_key) const {
    return _p && _p->lookup(p_key) != nullptr;
}

bool Dictionary::erase(const Variant &p_key) {
    if (!_p) {
        return false;
    }
    DictionaryList::Element *entry = _p->lookup(p_key);
    if (!entry) {
        return false;
    }
    // The key may live in this very dictionary (a stored key or value): keep a copy for the second
    // lookup, which runs after the entry is gone.
    const Variant key = p_key;
    _p->list.erase(entry);
    _p->table.erase(key); // frees the table once empty, else may shrink it
    return true;
}

uint32_t Dictionary::hash() const {
    return Variant(*this).hash();
}

const void *Dictionary::id() const {
    return _p;
}

Array Dictionary::keys() const {
    Array array;
    const int count = size();
    if (count == 0 || array.resize(count) != OK) {
        return array;
    }
    int i = 0;
    for (const DictionaryList::Element *E = _p->list.front(); E; E = E->next()) {
        array[i++] = *E->get().key;
    }
    return array;
}

Array Dictionary::values() const {
    Array array;
    const int count = size();
    if (count == 0 || array.resize(count) != OK) {
        return array;
    }
    int i = 0;
    for (const DictionaryList::Element *E = _p->list.front(); E; E = E->next()) {
        array[i++] = E->get().value;
    }
    return array;
}

const void *Dictionary::next_entry(const void *p_cursor, const Variant **r_key, const Variant **r_value) const {
    if (!_p) {
        return nullptr;
    }
    const DictionaryList::Element *entry =
        p_cursor ? static_cast<const DictionaryList::Element *>(p_cursor)->next() : _p->list.front();
    if (!entry) {
        return nullptr;
    }
    *r_key = entry->get().key;
    *r_value = &entry->get().value;
    return entry;
}

const Variant *Dictionary::next(const Variant *p_key) const {
    if (!_p) {
        return nullptr;
    }
    if (!p_key) {
        const DictionaryList::Element *first = _p->list.front();
        return first ? first->get().key : nullptr;
    }
    const DictionaryList::Element *entry = _p->lookup(*p_key);
    if (!entry || !entry->next()) {
        return nullptr;
    }
    return entry->next()->get().key;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
    return _duplicate(p_deep, 0);
}

Dictionary Dictionary::_duplicate(bool p_deep, int p_depth) const {
    Dictionary copy;
    if (!_p) {
        return copy;
    }
    for (const DictionaryList::Element *E = _p->list.front(); E; E = E->next()) {
        copy[*E->get().key] = p_deep ? E->get().value._duplicate(true, p_depth) : E->get().value;
    }
    return copy;
}

void Dictionary::_ref(const Dictionary &p_from) const {
    DictionaryPrivate *from = p_from._p;
    ERR_FAIL_COND(!from);
    if (_p == from) {
        return; // already shared
    }
    // A body whose count reached 0 is being freed by its last holder: never take it back. The new
    // body is raised before the old one goes, since the old one may hold p_from.
    if (!from->refcount.ref()) {
        return;
    }
    if (_p) {
        _unref();
    }
    _p = from;
}

void Dictionary::_unref() const {
    ERR_FAIL_COND(!_p);
    DictionaryPrivate *p = _p;
    _p = nullptr;
    if (p->refcount.unref()) {
        memdelete(p);
    }
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
    _ref(p_dictionary);
}

Dictionary::Dictionary(const Dictionary &p_from) {
    _ref(p_from);
}

Dictionary::Dictionary() {
    _p = memnew(DictionaryPrivate);
    if (_p) { // a failed allocation was reported by the allocator: the dictionary stays without a body
        _p->refcount.init();
    }
}

Dictionary::~Dictionary() {
    if (_p) {
        _unref();
    }
}
