// The Array, Dictionary and NodePath entries of the native function table (core 1.0 slots 323-392,
// 1.1 slots 7-10 and 12-14, 1.2 slots 0 and 7, 1.3 slot 0). Each wraps one engine operation; the
// indexed entries check the index first (the engine's own element access treats a bad one as
// fatal), and the custom search re-reads the size after every call of the comparator.
#include "modules/vxnative/vexel_api.h"

#include "core/error/error_macros.h"
#include "core/io/json.h"
#include "core/object/object.h"
#include "core/string/node_path.h"
#include "core/string/string_name.h"
#include "core/templates/pool_vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"

namespace {

// The wrapper follows the parameter: a const record is opened through ArrayIn, a mutable one
// through ArraySelf.
typedef VexelApiIn<Array> ArrayIn;
typedef VexelApiSelf<Array> ArraySelf;
typedef VexelApiIn<Variant> VariantIn;

// Chosen for references to stored values, such as the element array_get returns: the Variant stays
// in its container and the record is made from it.
vexel_variant variant_out(const Variant &p_value) {
    return vexel_api_record<vexel_variant>(p_value);
}
// Chosen for temporaries such as Variant(). The std::move is needed because a named rvalue
// reference is itself an lvalue, so without it the contents would not be handed on as movable.
vexel_variant variant_out(Variant &&p_value) {
    return vexel_api_record<vexel_variant>(std::move(p_value));
}

// -- Array ---------------------------------------------------------------------------------------------

void array_new(vexel_array *r_dest) {
    vexel_api_new<Array>(r_dest);
}
void array_new_copy(vexel_array *r_dest, const vexel_array *p_src) {
    vexel_api_new<Array>(r_dest, *ArrayIn(p_src));
}

// P is the engine's pool type and has to be named by the caller; R is the library's record type
// and is deduced from the pointer. The result is built in a local Array and moved into r_dest at
// the end.
template <class P, class R> void array_from_pool(vexel_array *r_dest, const R *p_source) {
    VexelApiIn<P> source(p_source);
    Array array;
    const int count = source->size();
    // A failed resize skips only the copying: r_dest still receives a constructed Array, so the
    // library gets a record it can use and destroy either way.
    if (array.resize(count) == OK) {
        // The read access is scoped to this block, so it is given up before the finished array is
        // handed out.
        typename P::Read r = source->read();
        for (int i = 0; i < array.size(); i++) {
            // Assigning to the element turns the pool's plain value into a Variant, which is why
            // one template serves every element type.
            array[i] = r[i];
        }
    }
    vexel_api_new<Array>(r_dest, std::move(array));
}

// This entry and the six after it differ only in the pool type they name; a change to the
// conversion belongs in array_from_pool.
void array_new_pool_color_array(vexel_array *r_dest, const vexel_pool_color_array *p_pa) {
    array_from_pool<PoolColorArray>(r_dest, p_pa);
}
void array_new_pool_vector3_array(vexel_array *r_dest, const vexel_pool_vector3_array *p_pa) {
    array_from_pool<PoolVector3Array>(r_dest, p_pa);
}
void array_new_pool_vector2_array(vexel_array *r_dest, const vexel_pool_vector2_array *p_pa) {
    array_from_pool<PoolVector2Array>(r_dest, p_pa);
}
void array_new_pool_string_array(vexel_array *r_dest, const vexel_pool_string_array *p_pa) {
    array_from_pool<PoolStringArray>(r_dest, p_pa);
}
void array_new_pool_real_array(vexel_array *r_dest, const vexel_pool_real_array *p_pa) {
    array_from_pool<PoolRealArray>(r_dest, p_pa);
}
void array_new_pool_int_array(vexel_array *r_dest, const vexel_pool_int_array *p_pa) {
    array_from_pool<PoolIntArray>(r_dest, p_pa);
}
void array_new_pool_byte_array(vexel_array *r_dest, const vexel_pool_byte_array *p_pa) {
    array_from_pool<PoolByteArray>(r_dest, p_pa);
}

// Indexed access reports an index outside the array and reads or writes nothing.
void array_set(vexel_array *p_self, const vexel_int p_idx, const vexel_variant *p_value) {
    ArraySelf self(p_self);
    // With three elements, 0, 1 and 2 pass while -1 and 3 are reported. The check comes before
    // p_value is opened, so a bad index leaves the value record untouched.
    ERR_FAIL_INDEX(p_idx, self->size());
    (*self)[p_idx] = *VariantIn(p_value);
}
vexel_variant array_get(const vexel_array *p_self, const vexel_int p_idx) {
    ArrayIn self(p_self);
    // The entry returns by value and has to produce a record even on failure. The caller gets Nil,
    // which looks the same as an element that holds Nil.
    ERR_FAIL_INDEX_V(p_idx, self->size(), variant_out(Variant()));
    return variant_out(self->get(p_idx));
}
// The element's address belongs to the body, which the engine keeps aligned.
vexel_variant *array_operator_index(vexel_array *p_self, const vexel_int p_idx) {
    ArraySelf self(p_self);
    // Null is the only failure signal the library gets, so it has to test the pointer before using
    // it.
    ERR_FAIL_INDEX_V(p_idx, self->size(), nullptr);
    // This is the address of the element itself, so writing through it changes the array. It is
    // good only while the element stays where it is; growing or shrinking the array can end that.
    return reinterpret_cast<vexel_variant *>(&(*self)[p_idx]);
}
const vexel_variant *array_operator_index_const(const vexel_array *p_self, const vexel_int p_idx) {
    ArrayIn self(p_self);
    ERR_FAIL_INDEX_V(p_idx, self->size(), nullptr);
    // get() yields a reference to the stored element, so its address outlives this call; taking
    // the address of a copy would leave the library with a dangling pointer.
    return reinterpret_cast<const vexel_variant *>(&self->get(p_idx));
}

// The table also uses this function for its push_back slot. The entry has no return value, so the
// result of push_back is dropped explicitly.
void array_append(vexel_array *p_self, const vexel_variant *p_value) {
    (void)ArraySelf(p_self)->push_back(*VariantIn(p_value));
}
void array_clear(vexel_array *p_self) {
    ArraySelf(p_self)->clear();
}
vexel_int array_count(const vexel_array *p_self, const vexel_variant *p_value) {
    return ArrayIn(p_self)->count(*VariantIn(p_value));
}
vexel_bool array_empty(const vexel_array *p_self) {
    return ArrayIn(p_self)->empty();
}
// Takes a value to look for, whereas array_remove takes a position.
void array_erase(vexel_array *p_self, const vexel_variant *p_value) {
    ArraySelf(p_self)->erase(*VariantIn(p_value));
}
vexel_variant array_front(const vexel_array *p_self) {
    return variant_out(ArrayIn(p_self)->front());
}
vexel_variant array_back(const vexel_array *p_self) {
    return variant_out(ArrayIn(p_self)->back());
}
vexel_int array_find(const vexel_array *p_self, const vexel_variant *p_value, const vexel_int p_from) {
    return ArrayIn(p_self)->find(*VariantIn(p_value), p_from);
}
// The same engine call as array_rfind with the start fixed at -1, so the two agree when a library
// passes -1 as p_from there.
vexel_int array_find_last(const vexel_array *p_self, const vexel_variant *p_value) {
    return ArrayIn(p_self)->rfind(*VariantIn(p_value), -1);
}
vexel_bool array_has(const vexel_array *p_self, const vexel_variant *p_value) {
    return ArrayIn(p_self)->has(*VariantIn(p_value));
}
// The cast fits the hash into the table's integer type. Only equality between two results means
// anything, not their sign or order.
vexel_int array_hash(const vexel_array *p_self) {
    return (vexel_int)ArrayIn(p_self)->hash();
}
void array_insert(vexel_array *p_self, const vexel_int p_pos, const vexel_variant *p_value) {
    (void)ArraySelf(p_self)->insert(p_pos, *VariantIn(p_value));
}
void array_invert(vexel_array *p_self) {
    ArraySelf(p_self)->invert();
}
vexel_variant array_pop_back(vexel_array *p_self) {
    return variant_out(ArraySelf(p_self)->pop_back());
}
vexel_variant array_pop_front(vexel_array *p_self) {
    return variant_out(ArraySelf(p_self)->pop_front());
}
void array_push_front(vexel_array *p_self, const vexel_variant *p_value) {
    ArraySelf(p_self)->push_front(*VariantIn(p_value));
}
void array_remove(vexel_array *p_self, const vexel_int p_idx) {
    ArraySelf(p_self)->remove(p_idx);
}
void array_resize(vexel_array *p_self, const vexel_int p_size) {
    ArraySelf self(p_self);
    // A negative size is stopped before it reaches the engine; 0 passes and empties the array.
    ERR_FAIL_COND(p_size < 0);
    (void)self->resize(p_size);
}
vexel_int array_rfind(const vexel_array *p_self, const vexel_variant *p_value, const vexel_int p_from) {
    return ArrayIn(p_self)->rfind(*VariantIn(p_value), p_from);
}
vexel_int array_size(const vexel_array *p_self) {
    return ArrayIn(p_self)->size();
}
// Orders by the engine's own comparison of Variants; array_bsearch expects an array in that order,
// while array_sort_custom goes with array_bsearch_custom.
void array_sort(vexel_array *p_self) {
    ArraySelf(p_self)->sort();
}

// The comparator may change the array: the engine sorts a private copy and assigns it back.
void array_sort_custom(vexel_array *p_self, vexel_object *p_obj, const vexel_string *p_func) {
    // The library sends the method name as a String record, while the engine looks methods up by
    // StringName, so one is built for the duration of the call.
    ArraySelf(p_self)->sort_custom(static_cast<Object *>(p_obj), StringName(*VexelApiIn<String>(p_func)));
}

// As with any binary search, the array must already be sorted in the order the search compares by,
// otherwise the index returned has no meaning.
vexel_int array_bsearch(vexel_array *p_self, const vexel_variant *p_value, const vexel_bool p_before) {
    return ArraySelf(p_self)->bsearch(*VariantIn(p_value), p_before);
}

// The comparator runs script code, which may shrink the array: the bounds are checked against the
// size read afresh before every element is taken.
vexel_int array_bsearch_custom(vexel_array *p_self, const vexel_variant *p_value, vexel_object *p_obj,
                               const vexel_string *p_func, const vexel_bool p_before) {
    Object *object = static_cast<Object *>(p_obj);
    // A missing comparator ends the search before any record is opened. The 0 returned is also a
    // valid position, so only the printed error tells the two apart.
    if (!object) {
        _err_print_error("bsearch_custom", __FILE__, __LINE__, "Parameter \"p_obj\" is null.");
        return 0;
    }
    ArraySelf self(p_self);
    // The copy shares its elements with the library's array and keeps them alive if the comparator
    // destroys that record. Because they are shared, a resize by the comparator shows up in
    // array.size(), which the check in the loop relies on.
    const Array array = *self; // the body, held for the search
    // Copied because the comparator may change or destroy the caller's record while later rounds
    // still need the value.
    const Variant value = *VariantIn(p_value);
    const StringName method(*VexelApiIn<String>(p_func));
    // The id is kept instead of the pointer because the comparator may free its own object; a
    // lookup by id then gives null, where the pointer would dangle.
    const ObjectID id = object->get_instance_id();
    // a before b when the method answers a true value without a call error.
    const auto before = [&](const Variant &p_a, const Variant &p_b, bool &r_gone) {
        Object *comparator = ObjectDB::get_instance(id);
        if (!comparator) {
            // The false returned here would otherwise read as "not before", so the flag carries
            // the difference to the caller.
            r_gone = true;
            return false;
        }
        const Variant *args[2] = {&p_a, &p_b};
        Variant::CallError error;
        const Variant result = comparator->call(method, args, 2, error);
        // A failed call counts as "not before". If the method cannot be called at all, a search
        // over three elements therefore ends at 0 with p_before set (hi goes 3, 1, 0) and at 3
        // without it (lo goes 0, 2, 3).
        return error.error == Variant::CallError::CALL_OK && result.booleanize();
    };
    // The answer lies in lo .. hi throughout: elements below lo have been ruled out as too early,
    // and those from hi on are known to belong at or after it.
    int lo = 0;
    int hi = array.size();
    while (lo < hi) {
        // Only shrinking below hi stops the search. If eight elements drop to five while hi is 8,
        // it ends here; if hi is already 4, the remaining range still exists and the search goes
        // on.
        ERR_FAIL_COND_V_MSG(hi > array.size(), lo, "The array changed size during the search.");
        // Written this way so that lo + hi cannot overflow. The result is at least lo and below
        // hi, so the access that follows is in bounds and the range shrinks every round.
        const int mid = lo + (hi - lo) / 2;
        // A copy, since the comparator may overwrite or remove this slot while it is still reading
        // its arguments.
        const Variant element = array.get(mid);
        bool gone = false;
        // With p_before the search finds the first element not before the value, otherwise the
        // first element after it. For 3 in [1, 3, 3, 5], the first form narrows hi to 2 and 1,
        // then lo to 1, giving 1; the second moves lo to 3, then hi to 3, giving 3.
        const bool after = p_before ? before(element, value, gone) : !before(value, element, gone);
        // Must be tested before the answer is used: with the comparator gone, the negated form has
        // turned its false into true.
        ERR_FAIL_COND_V_MSG(gone, 0, "The object comparing the elements was freed during the search.");
        if (after) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Ranges from 0 up to the size, the latter when the value sorts after every element, so it is
    // a place to insert at and not necessarily an existing index.
    return lo;
}

void array_destroy(vexel_array *p_self) {
    vexel_api_destroy<Array>(p_self);
}

vexel_array array_duplicate(const vexel_array *p_self, const vexel_bool p_deep) {
    return vexel_api_record<vexel_array>(ArrayIn(p_self)->duplicate(p_deep));
}
vexel_variant array_max(const vexel_array *p_self) {
    return variant_out(ArrayIn(p_self)->max());
}
vexel_variant array_min(const vexel_array *p_self) {
    return variant_out(ArrayIn(p_self)->min());
}
void array_shuffle(vexel_array *p_self) {
    ArraySelf(p_self)->shuffle();
}
vexel_array array_slice(const vexel_array *p_self, const vexel_int p_begin, const vexel_int p_end,
                        const vexel_int p_step, const vexel_bool p_deep) {
    return vexel_api_record<vexel_array>(ArrayIn(p_self)->slice(p_begin, p_end, p_step, p_deep));
}

// -- Dictionary -----------------------------------------------------------------------------------------

typedef VexelApiIn<Dictionary> DictionaryIn;
// Used for the operations that change the dictionary, which includes plain lookups through
// operator[], since those may add the key.
typedef VexelApiSelf<Dictionary> DictionarySelf;

void dictionary_new(vexel_dictionary *r_dest) {
    vexel_api_new<Dictionary>(r_dest);
}
void dictionary_new_copy(vexel_dictionary *r_dest, const vexel_dictionary *p_src) {
    vexel_api_new<Dictionary>(r_dest, *DictionaryIn(p_src));
}
void dictionary_destroy(vexel_dictionary *p_self) {
    vexel_api_destroy<Dictionary>(p_self);
}
vexel_int dictionary_size(const vexel_dictionary *p_self) {
    return DictionaryIn(p_self)->size();
}
vexel_bool dictionary_empty(const vexel_dictionary *p_self) {
    return DictionaryIn(p_self)->empty();
}
void dictionary_clear(vexel_dictionary *p_self) {
    DictionarySelf(p_self)->clear();
}
// Tests for a key without adding it, which dictionary_get cannot do.
vexel_bool dictionary_has(const vexel_dictionary *p_self, const vexel_variant *p_key) {
    return DictionaryIn(p_self)->has(*VariantIn(p_key));
}
// Stops at the first key that is missing; an empty key array gives true.
vexel_bool dictionary_has_all(const vexel_dictionary *p_self, const vexel_array *p_keys) {
    DictionaryIn self(p_self);
    ArrayIn keys(p_keys);
    for (int i = 0; i < keys->size(); i++) {
        if (!self->has(keys->get(i))) {
            return false;
        }
    }
    return true;
}
// Whether the key was there is dropped here; dictionary_erase_with_return is the entry that passes
// it on.
void dictionary_erase(vexel_dictionary *p_self, const vexel_variant *p_key) {
    (void)DictionarySelf(p_self)->erase(*VariantIn(p_key));
}
vexel_int dictionary_hash(const vexel_dictionary *p_self) {
    return (vexel_int)DictionaryIn(p_self)->hash();
}
vexel_array dictionary_keys(const vexel_dictionary *p_self) {
    return vexel_api_record<vexel_array>(DictionaryIn(p_self)->keys());
}
vexel_array dictionary_values(const vexel_dictionary *p_self) {
    return vexel_api_record<vexel_array>(DictionaryIn(p_self)->values());
}
// Lookup-or-add: a missing key is added with Nil first, even by the reading entries.
vexel_variant dictionary_get(vexel_dictionary *p_self, const vexel_variant *p_key) {
    return variant_out((*DictionarySelf(p_self))[*VariantIn(p_key)]);
}
void dictionary_set(vexel_dictionary *p_self, const vexel_variant *p_key, const vexel_variant *p_value) {
    (*DictionarySelf(p_self))[*VariantIn(p_key)] = *VariantIn(p_value);
}
// Points at the stored value, so writing through it changes the dictionary. An absent key is added
// first, so asking for one raises the size by one instead of returning null.
vexel_variant *dictionary_operator_index(vexel_dictionary *p_self, const vexel_variant *p_key) {
    return reinterpret_cast<vexel_variant *>(&(*DictionarySelf(p_self))[*VariantIn(p_key)]);
}
// Only the result is const: the dictionary itself has to be mutable because the lookup may add the
// key.
const vexel_variant *dictionary_operator_index_const(vexel_dictionary *p_self, const vexel_variant *p_key) {
    return dictionary_operator_index(p_self, p_key);
}
const vexel_variant *dictionary_next(const vexel_dictionary *p_self, const vexel_variant *p_key) {
    DictionaryIn self(p_self);
    // A null key starts the walk. The library then passes each key it received back in to get the
    // one after it.
    if (!p_key) {
        return reinterpret_cast<const vexel_variant *>(self->next(nullptr));
    }
    // The stored key is found by lookup: the library's key record is only compared.
    VariantIn key(p_key);
    // A key that has left the dictionary yields null, so a library that erases the current key
    // before asking for the next one ends its walk there.
    if (!self->has(*key)) {
        return nullptr;
    }
    return reinterpret_cast<const vexel_variant *>(self->next(&*key));
}
vexel_bool dictionary_operator_equal(const vexel_dictionary *p_self, const vexel_dictionary *p_b) {
    // Compares identity, not contents: two dictionaries filled separately with the same entries
    // are not equal here.
    return DictionaryIn(p_self)->id() == DictionaryIn(p_b)->id();
}
vexel_string dictionary_to_json(const vexel_dictionary *p_self) {
    return vexel_api_record<vexel_string>(JSON::print(Variant(*DictionaryIn(p_self)), "", true));
}
// The dictionary is const here: an absent key gives p_default and, unlike with dictionary_get, is
// not added.
vexel_variant dictionary_get_with_default(const vexel_dictionary *p_self, const vexel_variant *p_key,
                                          const vexel_variant *p_default) {
    return variant_out(DictionaryIn(p_self)->get(*VariantIn(p_key), *VariantIn(p_default)));
}
vexel_bool dictionary_erase_with_return(vexel_dictionary *p_self, const vexel_variant *p_key) {
    return DictionarySelf(p_self)->erase(*VariantIn(p_key));
}
vexel_dictionary dictionary_duplicate(const vexel_dictionary *p_self, const vexel_bool p_deep) {
    return vexel_api_record<vexel_dictionary>(DictionaryIn(p_self)->duplicate(p_deep));
}
void dictionary_merge(vexel_dictionary *p_self, const vexel_dictionary *p_dictionary, const vexel_bool p_overwrite) {
    const Dictionary other = *DictionaryIn(p_dictionary); // held: it may be this very dictionary
    DictionarySelf(p_self)->merge(other, p_overwrite);
}

// -- NodePath -------------------------------------------------------------------------------------------

typedef VexelApiIn<NodePath> PathIn;

// The NodePath entries convert paths and names to String first and return them through this one
// helper, so the library only ever handles string records.
vexel_string text_out(const String &p_text) {
    return vexel_api_record<vexel_string>(p_text);
}

void node_path_new(vexel_node_path *r_dest, const vexel_string *p_from) {
    vexel_api_new<NodePath>(r_dest, *VexelApiIn<String>(p_from));
}
void node_path_new_copy(vexel_node_path *r_dest, const vexel_node_path *p_src) {
    vexel_api_new<NodePath>(r_dest, *PathIn(p_src));
}
void node_path_destroy(vexel_node_path *p_self) {
    vexel_api_destroy<NodePath>(p_self);
}
vexel_string node_path_as_string(const vexel_node_path *p_self) {
    return text_out(String(*PathIn(p_self)));
}
vexel_bool node_path_is_absolute(const vexel_node_path *p_self) {
    return PathIn(p_self)->is_absolute();
}
vexel_int node_path_get_name_count(const vexel_node_path *p_self) {
    return PathIn(p_self)->get_name_count();
}
vexel_string node_path_get_name(const vexel_node_path *p_self, const vexel_int p_idx) {
    return text_out(String(PathIn(p_self)->get_name(p_idx)));
}
vexel_int node_path_get_subname_count(const vexel_node_path *p_self) {
    return PathIn(p_self)->get_subname_count();
}
vexel_string node_path_get_subname(const vexel_node_path *p_self, const vexel_int p_idx) {
    return text_out(String(PathIn(p_self)->get_subname(p_idx)));
}
vexel_string node_path_get_concatenated_subnames(const vexel_node_path *p_self) {
    return text_out(String(PathIn(p_self)->get_concatenated_subnames()));
}
vexel_bool node_path_is_empty(const vexel_node_path *p_self) {
    return PathIn(p_self)->is_empty();
}
vexel_bool node_path_operator_equal(const vexel_node_path *p_self, const vexel_node_path *p_b) {
    return *PathIn(p_self) == *PathIn(p_b);
}
vexel_node_path node_path_get_as_property_path(const vexel_node_path *p_self) {
    return vexel_api_record<vexel_node_path>(PathIn(p_self)->get_as_property_path());
}

} // namespace

// FILL(c, array_get) expands to c.vexel_array_get = array_get. The function must therefore carry
// the slot's name without the prefix, and the assignment makes the compiler check its signature
// against the slot's type.
#define FILL(m_record, m_name) m_record.vexel_##m_name = m_name

// Slots are assigned by field name, so the order of these lines has no effect on the table's
// layout. A function added above stays unreachable for libraries until it has a line here.
void vexel_api_fill_containers(VexelApiTables &r_tables) {
    vexel_core_api &c = r_tables.core_1_0;
    FILL(c, array_new);
    FILL(c, array_new_copy);
    FILL(c, array_new_pool_color_array);
    FILL(c, array_new_pool_vector3_array);
    FILL(c, array_new_pool_vector2_array);
    FILL(c, array_new_pool_string_array);
    FILL(c, array_new_pool_real_array);
    FILL(c, array_new_pool_int_array);
    FILL(c, array_new_pool_byte_array);
    FILL(c, array_set);
    FILL(c, array_get);
    FILL(c, array_operator_index);
    FILL(c, array_operator_index_const);
    FILL(c, array_append);
    FILL(c, array_clear);
    FILL(c, array_count);
    FILL(c, array_empty);
    FILL(c, array_erase);
    FILL(c, array_front);
    FILL(c, array_back);
    FILL(c, array_find);
    FILL(c, array_find_last);
    FILL(c, array_has);
    FILL(c, array_hash);
    FILL(c, array_insert);
    FILL(c, array_invert);
    FILL(c, array_pop_back);
    FILL(c, array_pop_front);
    // Written out because FILL needs a function named after the slot, and there is no
    // array_push_back.
    c.vexel_array_push_back = array_append; // the same operation
    FILL(c, array_push_front);
    FILL(c, array_remove);
    FILL(c, array_resize);
    FILL(c, array_rfind);
    FILL(c, array_size);
    FILL(c, array_sort);
    FILL(c, array_sort_custom);
    FILL(c, array_bsearch);
    FILL(c, array_bsearch_custom);
    FILL(c, array_destroy);
    FILL(c, dictionary_new);
    FILL(c, dictionary_new_copy);
    FILL(c, dictionary_destroy);
    FILL(c, dictionary_size);
    FILL(c, dictionary_empty);
    FILL(c, dictionary_clear);
    FILL(c, dictionary_has);
    FILL(c, dictionary_has_all);
    FILL(c, dictionary_erase);
    FILL(c, dictionary_hash);
    FILL(c, dictionary_keys);
    FILL(c, dictionary_values);
    FILL(c, dictionary_get);
    FILL(c, dictionary_set);
    FILL(c, dictionary_operator_index);
    FILL(c, dictionary_operator_index_const);
    FILL(c, dictionary_next);
    FILL(c, dictionary_operator_equal);
    FILL(c, dictionary_to_json);
    FILL(c, node_path_new);
    FILL(c, node_path_new_copy);
    FILL(c, node_path_destroy);
    FILL(c, node_path_as_string);
    FILL(c, node_path_is_absolute);
    FILL(c, node_path_get_name_count);
    FILL(c, node_path_get_name);
    FILL(c, node_path_get_subname_count);
    FILL(c, node_path_get_subname);
    FILL(c, node_path_get_concatenated_subnames);
    FILL(c, node_path_is_empty);
    FILL(c, node_path_operator_equal);

    // Functions of later versions go into their own records, which leaves the layout of core 1.0
    // as it is; a library reaches array_duplicate through the 1.1 record.
    vexel_core_1_1_api &c11 = r_tables.core_1_1;
    FILL(c11, array_duplicate);
    FILL(c11, array_max);
    FILL(c11, array_min);
    FILL(c11, array_shuffle);
    FILL(c11, dictionary_get_with_default);
    FILL(c11, dictionary_erase_with_return);
    FILL(c11, node_path_get_as_property_path);
    FILL(r_tables.core_1_2, dictionary_duplicate);
    FILL(r_tables.core_1_2, array_slice);
    FILL(r_tables.core_1_3, dictionary_merge);
}
