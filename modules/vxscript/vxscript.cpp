/*
 * Implements the run-time side of the script language: script resources, the instances that tie
 * them to engine objects, the language singleton with its globals, and the file loader and saver.
 * A load reads text or byte code, and parser and compiler fill the script's tables of functions,
 * members and constants. New instances size their slots from those tables, and calls on them walk
 * from the script up its bases. The language's lock guards the sets of derived scripts, instances
 * and suspended calls. A reload refuses running scripts, keeps member values, recompiles, restores
 * the values and rebuilds dependants.
 */
#include "modules/vxscript/vxscript.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/global_constants.h"
#include "core/io/file_access.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/script_source_file.h"
#include "core/math/math_defs.h"
#include "core/object/class_db.h"
#include "modules/vxscript/vxscript_compiler.h"
#include "modules/vxscript/vxscript_functions.h"
#include "modules/vxscript/script_cipher_key.gen.h"
#include "modules/vxscript/vxscript_parser.h"
#include "modules/vxscript/vxscript_tokenizer.h"
#include "scene/main/node.h"

#include <cmath>

// -- VXScriptNativeClass ----------------------------------------------------------------------------

void VXScriptNativeClass::_bind_methods() {
    // Script code reaches _new() as "new". The class globals made by the language's init() are
    // objects of this type, so calling new on such a global creates an engine object.
    ClassDB::bind_method("new", &VXScriptNativeClass::_new);
}

Object *VXScriptNativeClass::instance() {
    return ClassDB::instance(name);
}

// Makes the integer constants of the engine class readable as properties of the class value. The
// result follows the found flag and not the value, since a constant may well be 0.
bool VXScriptNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
    bool found = false;
    const int value = ClassDB::get_integer_constant(name, p_name, &found);
    if (found) {
        r_ret = int64_t(value);
    }
    return found;
}

Variant VXScriptNativeClass::_new() {
    Object *o = instance();
    ERR_FAIL_COND_V_MSG(!o, Variant(), "Class type: '" + String(name) + "' is not instantiable.");
    // A reference-counted object is put in a Ref before anything else happens to it, which keeps
    // it alive until the returned Variant has taken over. Any other object goes out as a plain
    // pointer, and whoever receives it has to free it.
    if (Reference *ref = Object::cast_to<Reference>(o)) {
        Ref<Reference> holder(ref);
        return Variant(static_cast<Object *>(holder.ptr()));
    }
    return Variant(o);
}

// -- VXScript ---------------------------------------------------------------------------------------

VXScript::VXScript() {}

// clear() drops the functions, the tables and the link to the base but leaves the inner classes
// alone. They are dealt with separately afterwards, because an instance or a value elsewhere may
// go on holding an inner class when its outer script is gone.
VXScript::~VXScript() {
    clear();
    _record_orphan_inner_classes();
}

void VXScript::_bind_methods() {
    ClassDB::bind_method("get_as_byte_code", &VXScript::get_as_byte_code);
}

// Works from the source text, which load_byte_code() does not fill in, so this is of use for
// scripts that were loaded or set as text. The tokens are made anew on each call.
Vector<uint8_t> VXScript::get_as_byte_code() const {
    return VXScriptTokenizerBuffer::parse_code_string(source);
}

// A script stored inside another resource has a path with "::" in it. If such a script, or one
// without a path, has a name, the result is that name and the containing file: path "level.scn::3"
// and name "Door" give "Door (level.scn)". A named script without a path gives "Door ()". In the
// other cases the path is returned as it is.
String VXScript::get_debug_path() const {
    const String res_path = get_path();
    if ((res_path.empty() || res_path.find("::") != -1) && !get_name().empty()) {
        const int sep = res_path.find("::");
        return get_name() + " (" + (sep == -1 ? res_path : res_path.substr(0, sep)) + ")";
    }
    return res_path;
}

// The language lock, or none once the language is gone (nothing can run a script then).
static Mutex *_language_lock() {
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    return lang ? &lang->lock : nullptr;
}

namespace {
// A scope lock that accepts a null mutex and then does nothing, which is the case _language_lock()
// produces once the language is gone. The pointer is fetched once, so the mutex that gets unlocked
// is the one that was locked, even if the singleton changes in between.
struct OptionalLock {
    Mutex *mutex;
    explicit OptionalLock(Mutex *p_mutex) : mutex(p_mutex) {
        if (mutex) {
            mutex->lock();
        }
    }
    ~OptionalLock() {
        if (mutex) {
            mutex->unlock();
        }
    }
};
} // namespace

// Gives up the calls of this script that wait at a yield. Each round asks for the first link again
// and stores no next one, because emptying the slots of one state may free others and change the
// list. The lock stays held meanwhile, and a released value can be the last hold on an instance,
// whose destructor takes the same lock again on this thread.
void VXScript::_drop_suspended_calls() {
    OptionalLock lock(_language_lock());
    // Unlink before clearing: clearing the slots may end the state, which then unlinks itself.
    while (SelfList<VXScriptFunctionState> *link = suspended_calls.first()) {
        suspended_calls.remove(link);
        link->self()->_clear_saved_slots();
    }
}

void VXScript::clear() {
    _drop_suspended_calls();
    // A rebuild never runs under a call of the script (reload refuses), but the script itself can
    // be freed under one: those functions go when their call ends.
    for (Map<StringName, VXScriptFunction *>::Element *E = method_map.front(); E; E = E->next()) {
        VXScriptFunction::release(E->get());
    }
    method_map.clear();
    VXScriptFunction::methods_changed();
    VXScriptFunction::release(implicit_initializer);
    implicit_initializer = nullptr;
    VXScriptFunction::release(implicit_ready);
    implicit_ready = nullptr;
    // Only set to null and not released, unlike the two implicit functions above: this pointer
    // owns nothing.
    initializer = nullptr;
    member_indices.clear();
    members.clear();
    constant_map.clear();
    signal_map.clear();
    member_info.clear();
    member_default_values.clear();
    // Also takes this script out of the old base's derived_scripts, so that a later reload of that
    // base no longer finds it.
    _set_base_script(nullptr);
    valid = false;
}

// Keeps both directions of the link in step: base_script owns the base, base_script_ptr is the
// plain pointer used for walking up, and the base's derived_scripts names this script in return.
// That set holds no references, so the walks below turn its entries into Refs under the lock and
// test them before use. Setting the base it already has changes nothing.
void VXScript::_set_base_script(VXScript *p_base) {
    if (p_base == base_script_ptr) {
        return;
    }
    // Taken before anything changes, so the new base stays alive even if the old one, which is let
    // go further down, was what held it.
    Ref<VXScript> next = p_base ? Ref<VXScript>(p_base) : Ref<VXScript>();
    {
        OptionalLock lock(_language_lock());
        if (base_script_ptr) {
            base_script_ptr->derived_scripts.erase(this);
        }
        if (next.is_valid()) {
            next->derived_scripts.insert(this);
        }
    }
    base_script = next; // the old base is released outside the lock (it may go with it)
    base_script_ptr = base_script.ptr();
    VXScriptFunction::methods_changed();
}

static VXScript *_outermost(VXScript *p_script) {
    while (p_script->outer_script) {
        p_script = p_script->outer_script;
    }
    return p_script;
}

// The outermost scripts of those that extend p_node or one of its inner classes, added to r_roots
// once each; p_own_root's tree is left out.
static void _tree_dependant_roots(const VXScript *p_node, const VXScript *p_own_root, Vector<Ref<VXScript>> &r_roots) {
    // The set contains plain pointers, so they become Refs while the lock keeps entries from being
    // removed. After that the walk needs no lock, because this vector keeps the scripts alive.
    Vector<Ref<VXScript>> derived;
    {
        OptionalLock lock(_language_lock());
        for (const Set<VXScript *>::Element *E = p_node->derived_scripts.front(); E; E = E->next()) {
            Ref<VXScript> d(E->get()); // null when it is being freed
            if (d.is_valid()) {
                derived.push_back(d);
            }
        }
    }
    for (int i = 0; i < derived.size(); i++) {
        VXScript *root = _outermost(derived[i].ptr());
        bool known = root == p_own_root;
        for (int j = 0; j < r_roots.size() && !known; j++) {
            known = r_roots[j].ptr() == root;
        }
        if (!known) {
            Ref<VXScript> held(root);
            if (held.is_valid()) {
                r_roots.push_back(held);
            }
        }
    }
    for (const Map<StringName, Ref<VXScript>>::Element *E = p_node->subclasses.front(); E; E = E->next()) {
        if (E->get().is_valid()) {
            _tree_dependant_roots(E->get().ptr(), p_own_root, r_roots);
        }
    }
}

// Appends the outermost scripts that depend on this one directly or, with p_all, at any distance.
// In that case r_roots doubles as the work list: if B extends A and C extends B, the call on A
// first adds B, and visiting B then adds C. The size is read again in each round for this reason.
// The duplicate test in the helper ends the loop even when files lead back to each other, and
// entries the caller had before are not visited.
void VXScript::_collect_dependant_roots(Vector<Ref<VXScript>> &r_roots, bool p_all) const {
    const VXScript *own_root = this;
    while (own_root->outer_script) {
        own_root = own_root->outer_script;
    }
    const int from = r_roots.size();
    _tree_dependant_roots(this, own_root, r_roots);
    for (int i = from; p_all && i < r_roots.size(); i++) {
        _tree_dependant_roots(r_roots[i].ptr(), own_root, r_roots);
    }
}

// Marks every script that extends p_node, and those extending them, not compiled.
static void _mark_derived_not_compiled(const VXScript *p_node, Set<const VXScript *> &r_seen) {
    Vector<Ref<VXScript>> derived;
    {
        OptionalLock lock(_language_lock());
        for (const Set<VXScript *>::Element *E = p_node->derived_scripts.front(); E; E = E->next()) {
            Ref<VXScript> d(E->get());
            // A script enters r_seen before it is visited, so one that is reached along two paths
            // is marked and walked once, and the recursion ends.
            if (d.is_valid() && !r_seen.has(d.ptr())) {
                r_seen.insert(d.ptr());
                derived.push_back(d);
            }
        }
    }
    for (int i = 0; i < derived.size(); i++) {
        derived[i]->valid = false;
        _mark_derived_not_compiled(derived[i].ptr(), r_seen);
    }
}

// Marks p_node's tree, and every script extending one of its classes, not compiled.
static void _mark_tree_not_compiled(VXScript *p_node, Set<const VXScript *> &r_seen) {
    p_node->valid = false;
    _mark_derived_not_compiled(p_node, r_seen);
    for (const Map<StringName, Ref<VXScript>>::Element *E = p_node->subclasses.front(); E; E = E->next()) {
        if (E->get().is_valid()) {
            _mark_tree_not_compiled(E->get().ptr(), r_seen);
        }
    }
}

// The last step of reload(), with p_compiled telling how the compile went. Only the nearest
// dependants are collected, because each of them comes through here again at the end of its own
// reload: with B extending A and C extending B, reloading A reloads B here, and B's reload then
// takes care of C.
void VXScript::_rebuild_dependants(bool p_compiled) {
    if (!p_compiled) {
        // Their slots follow a base that no longer compiles: no new instance until it does again,
        // when they are rebuilt (they stay linked to it).
        Set<const VXScript *> seen;
        _mark_tree_not_compiled(this, seen);
        return;
    }
    Vector<Ref<VXScript>> roots;
    _collect_dependant_roots(roots, false);
    for (int i = 0; i < roots.size(); i++) {
        VXScript *root = roots[i].ptr();
        if (root->reloading) {
            continue; // further up this very pass
        }
        if (root->source.empty()) {
            ERR_PRINT("The script \"" + (root->path.empty() ? root->qualified_name : root->path) +
                      "\" extends a reloaded script but has no source text to be rebuilt from.");
            continue;
        }
        // Its own errors are reported by its reload; each rebuilt script goes on with its own
        // dependants. One that fails keeps tables made for the old base (a parse error keeps the
        // last ones), so neither it nor what extends it may make instances.
        if (root->reload(true) != OK) {
            Set<const VXScript *> seen;
            _mark_tree_not_compiled(root, seen);
        }
    }
}

// Lets the inner classes go when their outer script is destroyed and remembers the ones that live
// on. Ids are noted instead of pointers because clearing subclasses frees each inner class that
// nobody else holds; a lookup by id then finds nothing, where a pointer would dangle. The
// survivors are listed with the language under their qualified names.
void VXScript::_record_orphan_inner_classes() {
    struct Left {
        ObjectID id;
        String name;
    };
    Vector<Left> left;
    for (Map<StringName, Ref<VXScript>>::Element *E = subclasses.front(); E; E = E->next()) {
        // outer_script is a plain pointer to the script being destroyed. It has to be cleared
        // while the inner class can still be reached from here, or a surviving class would later
        // walk up into freed memory.
        E->get()->outer_script = nullptr;
        left.push_back({ E->get()->get_instance_id(), E->get()->qualified_name });
    }
    subclasses.clear();
    constant_map.clear();
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    if (!lang) {
        return;
    }
    // Filled under the lock and worked through after it is released, since _watch_if_self_held()
    // may free a whole tree. These Refs are also the one extra hold that function allows for.
    Vector<Ref<VXScript>> alive;
    {
        MutexLock lock(lang->lock);
        for (int i = 0; i < left.size(); i++) {
            VXScript *found = Object::cast_to<VXScript>(ObjectDB::get_instance(left[i].id));
            Ref<VXScript> inner = found ? Ref<VXScript>(found) : Ref<VXScript>();
            if (inner.is_null()) {
                continue; // freed, or being freed
            }
            alive.push_back(inner);
            // A script without a file has no name of its own ("::Inner"): unrelated scripts would
            // meet under it, so its inner classes are not remembered.
            if (!left[i].name.begins_with("::")) {
                lang->orphan_inner_classes[left[i].name] = left[i].id;
            }
        }
    }
    for (int i = 0; i < alive.size(); i++) {
        _watch_if_self_held(alive[i].ptr());
    }
}

// Lists outer classes before their inner ones, so entry 0 is the top of the tree. The callers
// depend on that when they treat entry 0 differently from the rest.
static void _collect_tree(VXScript *p_node, Vector<VXScript *> &r_nodes) {
    r_nodes.push_back(p_node);
    for (const Map<StringName, Ref<VXScript>>::Element *E = p_node->subclasses.front(); E; E = E->next()) {
        if (E->get().is_valid()) {
            _collect_tree(E->get().ptr(), r_nodes);
        }
    }
}

// Whether a class of p_top's tree extends, directly or further up, a class that encloses it.
static bool _tree_holds_itself(VXScript *p_top) {
    // Such a tree is a reference cycle: the outer class holds the inner one through subclasses,
    // and the inner one holds the outer one as its base, so the counts do not fall to 0 by
    // themselves. If class A contains B and B extends A, the walk from B meets A both as base and
    // as outer class and returns true. The loop starts at 1 because the top has no class around
    // it.
    Vector<VXScript *> nodes;
    _collect_tree(p_top, nodes);
    for (int i = 1; i < nodes.size(); i++) {
        for (const VXScript *b = nodes[i]->base_script_ptr; b; b = b->base_script_ptr) {
            for (const VXScript *o = nodes[i]->outer_script; o; o = o->outer_script) {
                if (o == b) {
                    return true;
                }
            }
        }
    }
    return false;
}

namespace {
// The references that the scripts of one tree hold to scripts of the same tree, per script.
struct TreeHolds {
    // Refers to the caller's vector, which has to outlive this object. counts[i] belongs to
    // nodes[i], so the vector must not change while holds are being counted.
    const Vector<VXScript *> &nodes;
    Vector<int> counts;

    explicit TreeHolds(const Vector<VXScript *> &p_nodes) : nodes(p_nodes) {
        (void)counts.resize(nodes.size()); // reported when it fails; the user checks the size
        for (int i = 0; i < counts.size(); i++) {
            counts.write[i] = 0;
        }
    }
    // Counts one hold if the object is a script of this tree and ignores null and everything else.
    // A script met in two places counts twice, as it does in its own reference count.
    void object(const Object *p_object) {
        for (int i = 0; p_object && i < nodes.size(); i++) {
            if (nodes[i] == p_object) {
                counts.write[i]++;
                return;
            }
        }
    }
    void value(const Variant &p_value) {
        if (p_value.get_type() == Variant::OBJECT) {
            object(static_cast<Object *>(p_value));
        }
    }
    // Only script_type_ref is a hold. A type can also point to a class of the same file without a
    // reference, and counting that would make the sum too high.
    void type(const VXScriptDataType &p_type) { object(p_type.script_type_ref.ptr()); }
    void function(const VXScriptFunction *p_function) {
        if (!p_function) {
            return;
        }
        for (int i = 0; i < p_function->constants.size(); i++) {
            value(p_function->constants[i]);
        }
        for (int i = 0; i < p_function->argument_types.size(); i++) {
            type(p_function->argument_types[i]);
        }
        type(p_function->return_type);
    }
    // Every reference the script holds: anything not counted here counts as a holder from outside,
    // so a hold missed only keeps the tree alive.
    void script(const VXScript *p_script) {
        object(p_script->base_script.ptr());
        for (const Map<StringName, Ref<VXScript>>::Element *E = p_script->subclasses.front(); E; E = E->next()) {
            object(E->get().ptr());
        }
        for (const Map<StringName, Variant>::Element *E = p_script->constant_map.front(); E; E = E->next()) {
            value(E->get());
        }
        for (const Map<StringName, Variant>::Element *E = p_script->member_default_values.front(); E; E = E->next()) {
            value(E->get());
        }
        for (const Map<StringName, VXScript::MemberSlot>::Element *E = p_script->member_indices.front(); E; E = E->next()) {
            type(E->get().data_type);
        }
        for (const Map<StringName, VXScriptFunction *>::Element *E = p_script->method_map.front(); E; E = E->next()) {
            function(E->get());
        }
        function(p_script->implicit_initializer);
        function(p_script->implicit_ready);
    }
};
} // namespace

// Breaks up the tree under p_top if nothing outside holds it, and tells whether it did. From each
// script's reference count it takes the holds inside the tree, p_extra for the top (the caller's
// own Refs) and one for p_owner_held; all results must be 0. Say A holds its inner class B as
// subclass and as constant, B extends A, and the caller has one Ref on A. Then A gives 2 - 1 - 1 =
// 0, B gives 2 - 2 = 0, and the tree goes. One more Ref on B gives 1, and it stays.
bool VXScript::_free_if_self_held(VXScript *p_top, int p_extra, const VXScript *p_owner_held) {
    if (p_top->outer_script || p_top->_has_running_calls()) {
        return false;
    }
    Vector<VXScript *> nodes;
    _collect_tree(p_top, nodes);
    TreeHolds holds(nodes);
    if (holds.counts.size() != nodes.size()) {
        return false; // no table to count with: the tree stays, as when a hold is missed
    }
    for (int i = 0; i < nodes.size(); i++) {
        holds.script(nodes[i]);
    }
    for (int i = 0; i < nodes.size(); i++) {
        const int outside = nodes[i]->get_reference_count() - holds.counts[i] - (i == 0 ? p_extra : 0) -
                            (nodes[i] == p_owner_held ? 1 : 0);
        // A negative number, which would mean more holds counted than there are references, leaves
        // the tree alone as well.
        if (outside != 0) {
            return false; // an instance, a value or another script holds it
        }
    }
    // Only the tree holds the tree: the outer classes let their inner ones go, and the classes then
    // free each other (an inner class releases its base as it goes).
    Vector<Ref<VXScript>> keep;
    for (int i = 0; i < nodes.size(); i++) {
        // Each node gets a Ref before any link is cut, so none of them is freed in the middle of
        // these loops. These Refs go at return, and the top then still has the one its caller
        // holds.
        keep.push_back(Ref<VXScript>(nodes[i]));
        nodes[i]->self_held_candidate = false;
        if (i > 0) {
            nodes[i]->outer_script = nullptr;
        }
    }
    // Only the entries of the inner classes go: the constants stay for code that is still to end.
    for (int i = 0; i < nodes.size(); i++) {
        for (const Map<StringName, Ref<VXScript>>::Element *E = nodes[i]->subclasses.front(); E; E = E->next()) {
            nodes[i]->constant_map.erase(E->key());
        }
        nodes[i]->subclasses.clear();
    }
    return true;
}

// The caller has to hold exactly one Ref on p_top, which is the 1 passed on here. A tree that
// cannot go yet is noted by id, so the list does not keep it alive. The flag prevents a second
// entry and tells the destructor of an instance that it may be the last holder and should try
// again.
void VXScript::_watch_if_self_held(VXScript *p_top) {
    if (p_top->self_held_candidate || !_tree_holds_itself(p_top) || _free_if_self_held(p_top, 1)) {
        return;
    }
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    if (!lang) {
        return;
    }
    MutexLock lock(lang->lock);
    p_top->self_held_candidate = true;
    lang->self_held_trees.push_back(p_top->get_instance_id());
}

// Tries once more to free the trees noted by _watch_if_self_held(). The list is emptied under the
// lock but worked through outside it, because freeing scripts runs their destructors. Trees that
// something still holds from outside are put back for the next time.
void VXScriptLanguage::_release_self_held_trees() {
    Vector<Ref<VXScript>> watched;
    {
        MutexLock guard(lock);
        if (self_held_trees.empty()) {
            return;
        }
        for (int i = 0; i < self_held_trees.size(); i++) {
            VXScript *found = Object::cast_to<VXScript>(ObjectDB::get_instance(self_held_trees[i]));
            Ref<VXScript> top = found ? Ref<VXScript>(found) : Ref<VXScript>();
            // _free_if_self_held() resets the flag when it breaks up a tree, so an entry without
            // the flag needs no further watching and is dropped from the list.
            if (top.is_valid() && top->self_held_candidate) {
                watched.push_back(top);
            }
        }
        self_held_trees.clear();
    }
    for (int i = 0; i < watched.size(); i++) {
        VXScript *top = watched[i].ptr();
        if (top->outer_script) {
            top->self_held_candidate = false; // taken back by a compile: its outer holds it
            continue;
        }
        if (!VXScript::_free_if_self_held(top, 1)) {
            MutexLock guard(lock);
            self_held_trees.push_back(top->get_instance_id());
        }
    }
}

// Copies the member values of the live instances out by name, because a compile may number the
// slots differently. If "hp" had slot 0 and the new source declares another member first, "hp" may
// get slot 1, and its value is still found under its name. reload() calls this with the language's
// lock held, since it walks the instance set.
void VXScript::_keep_instance_values(Vector<KeptInstance> &r_kept) const {
    for (const Set<Object *>::Element *E = instances.front(); E; E = E->next()) {
        ScriptInstance *si = E->get()->get_script_instance();
        // An owner may have no script instance or one that belongs to another language. The cast
        // below is valid just for this language's own kind.
        if (!si || si->get_language() != VXScriptLanguage::get_singleton()) {
            continue;
        }
        const VXScriptInstance *inst = static_cast<const VXScriptInstance *>(si);
        KeptInstance k;
        k.owner = E->get();
        for (const Map<StringName, MemberSlot>::Element *M = member_indices.front(); M; M = M->next()) {
            // A slot beyond the end of the instance's array has no value to keep. The member is
            // then missing from the map and gets its default when the values are restored.
            if (M->get().index < inst->members.size()) {
                k.values[M->key()] = inst->members[M->get().index];
            }
        }
        r_kept.push_back(k);
    }
}

// Puts the kept values into the slots of the newly compiled script. They are written directly,
// without setters or a type check, and values of members that the new source no longer has are
// dropped. An owner is first looked up in the instance set and only then dereferenced, because its
// pointer may be stale by now.
void VXScript::_restore_instance_values(const Vector<KeptInstance> &p_kept) {
    if (p_kept.empty()) {
        return;
    }
    OptionalLock lock(_language_lock());
    for (int i = 0; i < p_kept.size(); i++) {
        if (!instances.has(p_kept[i].owner)) {
            continue; // gone while the script compiled
        }
        VXScriptInstance *inst = static_cast<VXScriptInstance *>(p_kept[i].owner->get_script_instance());
        ERR_CONTINUE(inst->members.resize(member_indices.size()) != OK);
        for (const Map<StringName, MemberSlot>::Element *M = member_indices.front(); M; M = M->next()) {
            const Map<StringName, Variant>::Element *V = p_kept[i].values.find(M->key());
            Variant value;
            if (V) {
                value = V->get();
            } else {
                get_property_default_value(M->key(), value); // a new member starts at its default
            }
            inst->members.write[M->get().index] = value;
        }
    }
}

bool VXScript::can_instance() const {
    return valid;
}

Ref<Script> VXScript::get_base_script() const {
    return base_script.is_valid() ? Ref<Script>(base_script.ptr()) : Ref<Script>();
}

// Gives the first engine class found on the way up the bases, and an empty name if no level has
// one. instance_create() uses the answer to decide which objects the script may be attached to.
StringName VXScript::get_instance_base_type() const {
    if (native.is_valid()) {
        return native->get_name();
    }
    return base_script_ptr ? base_script_ptr->get_instance_base_type() : StringName();
}

ScriptLanguage *VXScript::get_language() const {
    return VXScriptLanguage::get_singleton();
}

ScriptInstance *VXScript::instance_create(Object *p_this) {
    ERR_FAIL_COND_V_MSG(!valid, nullptr, "Script is not compiled: " + path);
    const StringName base_type = get_instance_base_type();
    // The owner must be of the script's engine base class or of a class derived from it. The
    // script was compiled against that class, so a script extending Node fits an owner of a class
    // derived from Node but not a plain Reference.
    if (!ClassDB::is_parent_class(p_this->get_class_name(), base_type)) {
        ERR_FAIL_V_MSG(nullptr, "Script inherits from native type '" + String(base_type) +
                                        "', so it can't be instanced in object of type: '" + p_this->get_class() +
                                        "'");
    }
    Variant::CallError ce; // not looked at: the failure has been reported
    return _create_instance(nullptr, 0, p_this, Object::cast_to<Reference>(p_this) != nullptr, ce);
}

// Makes an instance of this script, attaches it to p_owner and runs its initialisers. Callers
// judge success by the returned pointer, which is null after a failure. The slots are sized before
// anything else, since the initialisers write to them, and the owner is listed before script code
// runs, so that instance_has() already answers correctly during "_init".
VXScriptInstance *VXScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref,
                                             Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;
    VXScriptInstance *instance = memnew(VXScriptInstance);
    if (instance->members.resize(member_indices.size()) != OK) {
        memdelete(instance); // not yet known to anyone
        ERR_FAIL_V(nullptr);
    }
    instance->owner = p_owner;
    instance->base_ref = p_is_ref;
    instance->script = Ref<VXScript>(this);
    {
        MutexLock lock(VXScriptLanguage::get_singleton()->lock);
        // Only the script that the instance is made from lists the owner here, not its bases. The
        // values kept by a reload therefore concern instances of exactly this script, and those of
        // derived scripts are handled when these are reloaded in turn.
        instances.insert(p_owner);
    }
    // The owner must see its instance while the initialisers run (they may call its methods).
    p_owner->set_script_instance(instance);

    // Member initialisers of every level, base first, then the most derived "_init" with the
    // caller's arguments. A script that declares no "_init" has an implicit one that takes none
    // and runs its base's without arguments.
    Vector<VXScript *> chain;
    for (VXScript *s = this; s; s = s->base_script_ptr) {
        chain.push_back(s);
    }
    for (int i = chain.size() - 1; i >= 0; i--) {
        if (chain[i]->implicit_initializer) {
            // Errors of member initialisers go into a variable of their own, so they do not decide
            // whether the instance is kept. Only the outcome of "_init" does that.
            Variant::CallError member_ce;
            chain[i]->implicit_initializer->call(instance, nullptr, 0, member_ce);
        }
    }
    // Arguments are refused if this script declares no "_init", even when a base has one that
    // takes some. With B extending A and only A declaring "_init", making a B with one argument
    // fails here, while making it without arguments runs A's "_init" with none. The loop stops at
    // the first level that declares one.
    if (!initializer && p_argcount > 0) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
        r_error.argument = 0;
    } else {
        for (VXScript *s = this; s; s = s->base_script_ptr) {
            if (s->initializer) {
                const bool own = s == this;
                s->initializer->call(instance, own ? p_args : nullptr, own ? p_argcount : 0, r_error);
                break;
            }
        }
    }
    if (r_error.error != Variant::CallError::CALL_OK) {
        // The owner keeps no half-made instance; deleting it takes the owner out of the set.
        p_owner->set_script_instance(nullptr);
    }
    ERR_FAIL_COND_V(r_error.error != Variant::CallError::CALL_OK, nullptr);
    return instance;
}

bool VXScript::instance_has(const Object *p_this) const {
    MutexLock lock(VXScriptLanguage::get_singleton()->lock);
    return instances.has(const_cast<Object *>(p_this));
}

bool VXScript::has_script_signal(const StringName &p_signal) const {
    for (const VXScript *s = this; s; s = s->base_script_ptr) {
        if (s->signal_map.has(p_signal)) {
            return true;
        }
    }
    return false;
}

// Lists this script's signals first and those of its bases after them. Just the argument names are
// stored, so the arguments are reported without a type.
void VXScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
    for (const Map<StringName, Vector<StringName>>::Element *E = signal_map.front(); E; E = E->next()) {
        MethodInfo mi;
        mi.name = E->key();
        for (int i = 0; i < E->get().size(); i++) {
            mi.arguments.push_back(PropertyInfo(Variant::NIL, E->get()[i]));
        }
        r_signals->push_back(mi);
    }
    if (base_script_ptr) {
        base_script_ptr->get_script_signal_list(r_signals);
    }
}

// The default of the most derived level that has one is used. If there is none, the result is
// false and r_value keeps what it had, which in _restore_instance_values() means that a member
// without a default becomes nil.
bool VXScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
    const Map<StringName, Variant>::Element *E = member_default_values.find(p_property);
    if (E) {
        r_value = E->get();
        return true;
    }
    return base_script_ptr ? base_script_ptr->get_property_default_value(p_property, r_value) : false;
}

// Translates a script type into the form used in the engine's property lists. A value without a
// declared type would look like one that is nothing at all, since both have type NIL, so the usage
// flag is added to say that it may be anything. For script types the class name is that of the
// engine class beneath, because the engine's class database knows that one.
PropertyInfo VXScript::type_to_property(const VXScriptDataType &p_type) {
    PropertyInfo info;
    if (!p_type.has_type) {
        info.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
        return info;
    }
    switch (p_type.kind) {
    case VXScriptDataType::BUILTIN:
        info.type = p_type.builtin_type;
        break;
    case VXScriptDataType::NATIVE:
        info.type = Variant::OBJECT;
        info.class_name = p_type.native_type;
        break;
    case VXScriptDataType::SCRIPT:
    case VXScriptDataType::VXSCRIPT:
        info.type = Variant::OBJECT;
        // A class of the same file is only pointed to (it may be gone): its base type was kept.
        info.class_name = p_type.script_type_ref.is_valid() ? p_type.script_type->get_instance_base_type()
                                                            : p_type.native_type;
        break;
    case VXScriptDataType::UNINITIALIZED:
        break;
    }
    return info;
}

static MethodInfo _method_info(const StringName &p_name, const VXScriptFunction *p_function) {
    MethodInfo mi;
    mi.name = p_name;
    for (int i = 0; i < p_function->argument_count; i++) {
        // There may be fewer stored types than arguments. With three arguments and one stored
        // type, entry 0 uses that type, and entries 1 and 2 are made from a default
        // VXScriptDataType.
        mi.arguments.push_back(VXScript::type_to_property(i < p_function->argument_types.size() ? p_function->argument_types[i]
                                                                                        : VXScriptDataType()));
    }
    mi.return_val = VXScript::type_to_property(p_function->return_type);
    return mi;
}

// Looks at this script alone, as does get_script_method_info(). The method list below walks the
// bases too, so it can contain names for which this returns false.
bool VXScript::has_script_method(const StringName &p_method) const {
    return method_map.has(p_method);
}

MethodInfo VXScript::get_script_method_info(const StringName &p_method) const {
    const Map<StringName, VXScriptFunction *>::Element *E = method_map.find(p_method);
    return E ? _method_info(E->key(), E->get()) : MethodInfo();
}

// The most derived level comes first, and a function that overrides another is listed once for
// each level that defines it.
void VXScript::get_script_method_list(List<MethodInfo> *p_list) const {
    for (const VXScript *s = this; s; s = s->base_script_ptr) {
        for (const Map<StringName, VXScriptFunction *>::Element *E = s->method_map.front(); E; E = E->next()) {
            p_list->push_back(_method_info(E->key(), E->get()));
        }
    }
}

// member_info does not keep the order of declaration, so the slot numbers are used to sort it.
// Pushing to the front from the last to the first keeps that order: a in slot 0 and b in slot 1
// are pushed as b, then a, which puts a, b ahead of what the list already had. Callers go from the
// derived script to its bases, so the root's members end up first.
void VXScript::push_front_own_members(List<PropertyInfo> *r_props) const {
    struct Slot {
        int index;
        StringName name;
        bool operator<(const Slot &p_other) const { return index < p_other.index; }
    };
    Vector<Slot> order;
    for (const Map<StringName, PropertyInfo>::Element *E = member_info.front(); E; E = E->next()) {
        const Map<StringName, MemberSlot>::Element *slot = member_indices.find(E->key());
        ERR_CONTINUE(!slot);
        order.push_back(Slot{slot->get().index, E->key()});
    }
    order.sort();
    for (int i = order.size() - 1; i >= 0; i--) {
        r_props->push_front(member_info[order[i].name]);
    }
}

void VXScript::get_script_property_list(List<PropertyInfo> *p_list) const {
    // The root base's members first, each class's in declaration (slot) order.
    List<PropertyInfo> props;
    for (const VXScript *s = this; s; s = s->base_script_ptr) {
        s->push_front_own_members(&props);
    }
    for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        p_list->push_back(E->get());
    }
}

// Adds just the names this script declares itself; those of the bases have to be asked for
// separately. Names already in the set stay, and a null set is accepted.
void VXScript::get_member_set(Set<StringName> *p_members) const {
    if (!p_members) {
        return;
    }
    for (const Set<StringName>::Element *E = members.front(); E; E = E->next()) {
        p_members->insert(E->get());
    }
}

void VXScript::fill_constant_map(Map<StringName, Variant> &p_map) const {
    for (const Map<StringName, Variant>::Element *E = constant_map.front(); E; E = E->next()) {
        p_map[E->key()] = E->get();
    }
}

bool VXScript::_get(const StringName &p_name, Variant &r_ret) const {
    for (const VXScript *s = this; s; s = s->base_script_ptr) {
        const Map<StringName, Variant>::Element *E = s->constant_map.find(p_name);
        if (E) {
            r_ret = E->get();
            return true;
        }
        const Map<StringName, Ref<VXScript>>::Element *C = subclasses.find(p_name);
        if (C) {
            r_ret = Variant(static_cast<Object *>(C->get().ptr()));
            return true;
        }
    }
    // Checked after the walk and not at each level, so it gives the text of this script and not
    // that of a base.
    if (p_name == StringName("script/source")) {
        r_ret = source;
        return true;
    }
    return false;
}

// Handles calls on the script value itself, which is why the functions get a null instance. The
// nearest level that has the function decides: if it is not static there, the call fails and no
// base is tried. "new" is looked at after the functions, so a static function of that name comes
// first. What is left goes to the methods of the Script class.
Variant VXScript::call(const StringName &p_method, const Variant **p_args, int p_argcount,
                       Variant::CallError &r_error) {
    for (VXScript *s = this; s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(p_method);
        if (E) {
            if (!E->get()->is_static) {
                ERR_FAIL_V_MSG(Variant(), "Can't call non-static function '" + String(p_method) + "' in script.");
            }
            return E->get()->call(nullptr, p_args, p_argcount, r_error);
        }
    }
    if (p_method == StringName("new")) {
        return _new(p_args, p_argcount, r_error);
    }
    return Script::call(p_method, p_args, p_argcount, r_error);
}

// A script value makes an object of its engine class running it, its "_init" given the arguments.
Variant VXScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (!valid) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    r_error.error = Variant::CallError::CALL_OK;
    const VXScript *_baseptr = this;
    while (_baseptr->base_script_ptr) {
        _baseptr = _baseptr->base_script_ptr;
    }
    ERR_FAIL_COND_V(_baseptr->native.is_null(), Variant());
    // A virtual (abstract) engine class has no objects to attach the script to.
    Object *owner = ClassDB::instance(_baseptr->native->get_name());
    ERR_FAIL_COND_V_MSG(!owner, Variant(), "Can't inherit from a virtual class.");
    Reference *ref = Object::cast_to<Reference>(owner);
    Ref<Reference> holder;
    if (ref) {
        // This Ref has to exist before the initialisers run. They may take and drop references to
        // the object, and without a holder here it would be freed when the last of those goes, in
        // the middle of its own construction.
        holder = Ref<Reference>(ref);
    }
    if (!_create_instance(p_args, p_argcount, owner, ref != nullptr, r_error)) {
        if (!ref) {
            memdelete(owner);
        }
        return Variant(); // a reference goes with its holder
    }
    return ref ? Variant(static_cast<Object *>(holder.ptr())) : Variant(owner);
}

Error VXScript::load_source_code(const String &p_path) {
    String text;
    const Error err = ScriptSourceFile::load_source_code(p_path, text);
    if (err != OK) {
        return err;
    }
    // Text and path are changed only after a successful read, so a failed load leaves the script
    // as it was.
    source = text;
    path = p_path;
    return OK;
}

// Reads a compiled script, decrypting it if its name ends in "vxe", and builds it at once. In
// contrast to reload() it neither keeps the values of instances nor rebuilds scripts that extend
// this one, so it belongs to the first load of a script.
Error VXScript::load_byte_code(const String &p_path) {
    Vector<uint8_t> bytecode;
    if (p_path.ends_with("vxe")) {
        const Vector<uint8_t> &key = VXScriptLanguage::get_singleton()->get_script_cipher_key();
        // The language's constructor gives the key 32 bytes if the build supplies one and
        // otherwise leaves it empty. Testing the size here reports the missing key before the file
        // is opened.
        ERR_FAIL_COND_V_MSG(key.size() != 32, ERR_UNAVAILABLE,
                            "Cannot read the encrypted script '" + p_path + "': this build has no script key.");
        Error err;
        FileAccessRef fa = FileAccess::open(p_path, FileAccess::READ, &err);
        ERR_FAIL_COND_V(!fa, err != OK ? err : ERR_CANT_OPEN);
        FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
        // Owned from here on, so that each early return below frees the wrapper. The plain file
        // keeps its own owner until the wrapper has opened successfully; only then is that one
        // released, since with two owners it would be freed twice.
        FileAccessRef decrypted(fae);
        err = fae->open_and_parse(fa, key, FileAccessEncrypted::MODE_DECRYPT);
        ERR_FAIL_COND_V(err, err);
        (void)fa.release(); // the wrapper owns its base once it opened
        const uint64_t len = fae->get_len();
        // The length is a 64-bit number read from the file, while the array is sized with an int.
        // The bound of 1 << 30 bytes (1 GiB) has to be tested before the conversion: a length of
        // 4294967312 cut down to 32 bits would pass as 16.
        ERR_FAIL_COND_V_MSG(len > (uint64_t(1) << 30), ERR_FILE_CORRUPT, "Script file too large: '" + p_path + "'.");
        ERR_FAIL_COND_V(bytecode.resize(int(len)) != OK, ERR_OUT_OF_MEMORY);
        ERR_FAIL_COND_V(fae->get_buffer(bytecode.ptrw(), len) != len, ERR_FILE_CORRUPT);
        fae->close();
    } else {
        bytecode = FileAccess::get_file_as_array(p_path);
    }
    // The unencrypted branch gets no error code back, so an empty array has to stand for a file
    // that gave nothing.
    ERR_FAIL_COND_V(bytecode.size() == 0, ERR_PARSE_ERROR);

    path = p_path;
    String basedir = path.empty() ? get_path() : path;
    if (!basedir.empty()) {
        basedir = basedir.get_base_dir();
    }
    // Taken back before parsing, so a failure below leaves a script that refuses to make
    // instances. Nothing in this method sets it again; that is left to the compiler.
    valid = false;
    VXScriptParser parser;
    Error err = parser.parse_bytecode(bytecode, basedir, get_path());
    const String where = path.empty() ? String("built-in") : path;
    if (err) {
        // A buffer the reader refused has been reported by it; its error stands.
        if (!parser.get_error().empty()) {
            _err_print_error("VXScript::load_byte_code", where.utf8().get_data(), parser.get_error_line(),
                             ("Parse Error: " + parser.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
            ERR_FAIL_V(ERR_PARSE_ERROR);
        }
        return err;
    }
    VXScriptCompiler compiler;
    err = compiler.compile(&parser, this);
    if (err) {
        _err_print_error("VXScript::load_byte_code", where.utf8().get_data(), compiler.get_error_line(),
                         ("Compile Error: " + compiler.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
        ERR_FAIL_V(ERR_COMPILATION_FAILED);
    }
    return OK;
}

// Tells whether a function of this script or of its inner classes is on a call stack. The inner
// classes count because they are rebuilt or freed together with the script, and the two implicit
// functions are asked separately because they are not in method_map. Bases and derived scripts are
// not looked at.
bool VXScript::_has_running_calls() const {
    for (const Map<StringName, VXScriptFunction *>::Element *E = method_map.front(); E; E = E->next()) {
        if (E->get()->is_running()) {
            return true;
        }
    }
    if ((implicit_initializer && implicit_initializer->is_running()) || (implicit_ready && implicit_ready->is_running())) {
        return true;
    }
    for (const Map<StringName, Ref<VXScript>>::Element *E = subclasses.front(); E; E = E->next()) {
        if (E->get().is_valid() && E->get()->_has_running_calls()) {
            return true;
        }
    }
    return false;
}

Error VXScript::reload(bool p_keep_state) {
    // Rebuilding frees the function records, so a script cannot reload itself from inside one of its
    // own calls (a function calling get_script().reload()): the running call would go on in freed code.
    const String name = path.empty() ? get_path() : path;
    ERR_FAIL_COND_V_MSG(_has_running_calls(), ERR_BUSY,
                        "Cannot reload the script \"" + name + "\" while one of its functions is running.");
    // The scripts that extend this one are rebuilt with it, so none of them may be running either.
    {
        Vector<Ref<VXScript>> dependants;
        _collect_dependant_roots(dependants, true);
        for (int i = 0; i < dependants.size(); i++) {
            if (dependants[i]->_has_running_calls()) {
                const VXScript *d = dependants[i].ptr();
                ERR_FAIL_V_MSG(ERR_BUSY, "Cannot reload the script \"" + name + "\" while a function of \"" +
                                                 (d->path.empty() ? d->qualified_name : d->path) +
                                                 "\", which extends it, is running.");
            }
        }
    }
    // Reloading under live instances keeps their member values by name (p_keep_state).
    Vector<KeptInstance> kept;
    {
        // One lock covers both the test and the copying, so no instance can appear or vanish
        // between the two. It is released before the compile.
        MutexLock lock(VXScriptLanguage::get_singleton()->lock);
        const bool has_instances = !instances.empty();
        // Without p_keep_state the reload is refused while instances exist, because their slots
        // would no longer match the new member table. The script has not been changed at this
        // point.
        ERR_FAIL_COND_V(!p_keep_state && has_instances, ERR_ALREADY_IN_USE);
        _keep_instance_values(kept);
    }
    String basedir = path;
    if (basedir.empty()) {
        basedir = get_path();
    }
    if (!basedir.empty()) {
        basedir = basedir.get_base_dir();
    }
    // A template for new scripts ("extends %BASE%") is text to fill in, not a script.
    if (source.find("%BASE%") != -1) {
        // The result is OK although nothing was compiled, so OK from this method does not by
        // itself mean that instances can be made; can_instance() tells. The marker counts wherever
        // it occurs in the text.
        return OK;
    }
    VXScriptParser parser;
    Error err = parser.parse(source, basedir, false, path);
    const String where = path.empty() ? String("built-in") : path;
    if (err) {
        // Under a debugger the load error is its break; otherwise it is printed.
        if (!VXScriptLanguage::get_singleton()->debug_break_parse(where, parser.get_error_line(),
                                                                  "Parser Error: " + parser.get_error())) {
            _err_print_error("VXScript::reload", where.utf8().get_data(), parser.get_error_line(),
                             ("Parse Error: " + parser.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
        }
        // The compiler has not run yet, so the tables of the last good build are still in place
        // and existing instances go on using them. Only the making of new ones is stopped.
        valid = false;
        return ERR_PARSE_ERROR;
    }
    // Marks the script as being rebuilt until this method returns, which includes the rebuilding
    // of its dependants. If one of those leads back here, _rebuild_dependants() sees the mark and
    // skips this script, where it would otherwise recurse without end. As a scope object it resets
    // the mark on each of the ways out below.
    struct ReloadingScope {
        VXScript *script;
        explicit ReloadingScope(VXScript *p_script) : script(p_script) { script->reloading = true; }
        ~ReloadingScope() { script->reloading = false; }
    } reloading_scope(this);
    VXScriptCompiler compiler;
    err = compiler.compile(&parser, this, p_keep_state);
    if (err) {
        // Under a debugger the load error is its break; otherwise it is printed.
        if (!VXScriptLanguage::get_singleton()->debug_break_parse(where, compiler.get_error_line(),
                                                                  "Parser Error: " + compiler.get_error())) {
            _err_print_error("VXScript::reload", where.utf8().get_data(), compiler.get_error_line(),
                             ("Compile Error: " + compiler.get_error()).utf8().get_data(), ERR_HANDLER_SCRIPT);
        }
        _rebuild_dependants(false);
        return ERR_COMPILATION_FAILED;
    }
    _restore_instance_values(kept);
    _rebuild_dependants(true);
    return OK;
}

// -- VXScriptInstance -------------------------------------------------------------------------------

VXScriptInstance::~VXScriptInstance() {
    // Calls still running on this instance (it was freed under one of them) see it gone at their
    // next use of self or a member; the script stays until the last of them ends.
    life->alive.store(false, std::memory_order_relaxed);
    if (life->refs.load(std::memory_order_acquire) > 1) {
        life->script = script;
    }
    {
        OptionalLock lock(_language_lock());
        while (SelfList<VXScriptFunctionState> *link = pending_calls.first()) {
            pending_calls.remove(link);
            link->self()->_clear_saved_slots();
        }
        if (script.is_valid() && owner) {
            script->instances.erase(owner);
        }
    }
    // The last instance of a left-over inner-class tree that holds itself may be its last holder.
    if (script.is_valid()) {
        VXScript *top = _outermost(script.ptr());
        if (top->self_held_candidate) {
            // The owner gives up its own hold on the script after this (it is being freed or
            // given another script).
            const VXScript *owner_held = nullptr;
            if (owner) {
                const Variant attached = owner->get_script();
                if (attached.get_type() == Variant::OBJECT && static_cast<Object *>(attached) == script.ptr()) {
                    owner_held = script.ptr();
                }
            }
            // Made before the instance drops its own Ref, so the tree cannot disappear in between.
            // After the drop, the instance no longer counts as a holder, and this Ref is the 1
            // passed as p_extra.
            Ref<VXScript> held(top);
            script = Ref<VXScript>();
            if (held.is_valid()) {
                (void)VXScript::_free_if_self_held(held.ptr(), 1, owner_held);
            }
        }
    }
    // Gives up just the instance's own share of the record. A call that is still running has its
    // own, and through it can go on asking whether the instance is alive.
    life->unref();
}

// Tries the setter of a member, then its slot, and for other names the "_set" functions from the
// most derived level up. A name that belongs to a member is settled in the first block in every
// case: if its setter fails or the value cannot be converted, the result is false and "_set" is
// not asked.
bool VXScriptInstance::set(const StringName &p_name, const Variant &p_value) {
    const Map<StringName, VXScript::MemberSlot>::Element *E = script->member_indices.find(p_name);
    if (E) {
        const VXScript::MemberSlot &slot = E->get();
        // A member can name a setter that no level defines. The loop then finds nothing, and the
        // value goes straight into the slot.
        if (slot.setter != StringName()) {
            for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
                Map<StringName, VXScriptFunction *>::Element *F = s->method_map.find(slot.setter);
                if (F) {
                    const Variant *arg = &p_value;
                    Variant::CallError ce;
                    F->get()->call(this, &arg, 1, ce);
                    return ce.error == Variant::CallError::CALL_OK;
                }
            }
        }
        // A script rebuilt under its instance may name more members than the instance holds.
        ERR_FAIL_INDEX_V(slot.index, members.size(), false);
        if (slot.data_type.is_type(p_value, false)) {
            members.write[slot.index] = p_value;
            return true;
        }
        // A value of another built-in type is converted as the type's constructor would (an int
        // set on a String member becomes its text); a value no constructor takes leaves the member.
        if (slot.data_type.kind != VXScriptDataType::BUILTIN) {
            return false;
        }
        Variant::CallError ce;
        const Variant *arg = &p_value;
        Variant converted = Variant::construct(slot.data_type.builtin_type, &arg, 1, ce, true);
        if (ce.error != Variant::CallError::CALL_OK) {
            return false;
        }
        members.write[slot.index] = converted;
        return true;
    }
    // A "_set" of the script may take it.
    for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *F = s->method_map.find("_set");
        if (F) {
            const Variant name = p_name;
            const Variant *args[2] = {&name, &p_value};
            Variant::CallError ce;
            Variant ret = F->get()->call(this, args, 2, ce);
            // To claim the name, "_set" has to return a real bool that is true. A function that
            // returns nothing, or the integer 1, does not claim it, and the next level up is
            // asked.
            if (ce.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && ret.booleanize()) {
                return true;
            }
        }
    }
    return false;
}

// Looks for a member first, through its getter if it has one, then for a constant at any level,
// and last asks the "_get" functions. A member therefore hides a constant of the same name, and
// "_get" is called just for names that neither of them knows.
bool VXScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
    const Map<StringName, VXScript::MemberSlot>::Element *E = script->member_indices.find(p_name);
    if (E) {
        const VXScript::MemberSlot &slot = E->get();
        if (slot.getter != StringName()) {
            for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
                Map<StringName, VXScriptFunction *>::Element *F = s->method_map.find(slot.getter);
                if (F) {
                    Variant::CallError ce;
                    // Reading is const for the engine, but the getter is script code that may
                    // change the instance, so the const has to be cast away for the call.
                    r_ret = F->get()->call(const_cast<VXScriptInstance *>(this), nullptr, 0, ce);
                    return ce.error == Variant::CallError::CALL_OK;
                }
            }
        }
        ERR_FAIL_INDEX_V(slot.index, members.size(), false);
        r_ret = members[slot.index];
        return true;
    }
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        const Map<StringName, Variant>::Element *C = s->constant_map.find(p_name);
        if (C) {
            r_ret = C->get();
            return true;
        }
    }
    for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *F = s->method_map.find("_get");
        if (F) {
            const Variant name = p_name;
            const Variant *args[1] = {&name};
            Variant::CallError ce;
            Variant ret = F->get()->call(const_cast<VXScriptInstance *>(this), args, 1, ce);
            // Nil means that this "_get" does not know the name, and the next level up is tried. A
            // script can therefore not supply nil as the value of such a property.
            if (ce.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
                r_ret = ret;
                return true;
            }
        }
    }
    return false;
}

void VXScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
    // Every level's members in front (base-most first, each in slot order), then what the levels'
    // "_get_property_list" give, derived first.
    List<PropertyInfo> props;
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        const Map<StringName, VXScriptFunction *>::Element *F = s->method_map.find("_get_property_list");
        if (F) {
            Variant::CallError ce;
            const Variant ret = F->get()->call(const_cast<VXScriptInstance *>(this), nullptr, 0, ce);
            if (ce.error == Variant::CallError::CALL_OK) {
                // A result of the wrong type ends the whole listing and not just this level.
                // p_properties is filled only at the very end, so it gets nothing in that case. A
                // bad entry inside the array, on the other hand, is skipped by itself.
                ERR_FAIL_COND_MSG(ret.get_type() != Variant::ARRAY,
                                  "Wrong type for _get_property_list, must be an array of dictionaries.");
                const Array arr = ret;
                for (int i = 0; i < arr.size(); i++) {
                    Dictionary d = arr[i];
                    ERR_CONTINUE(!d.has("name"));
                    ERR_CONTINUE(!d.has("type"));
                    PropertyInfo pinfo;
                    const int64_t type = d["type"];
                    // The number comes from script code, so it is tested before it becomes an enum
                    // value. It is read as 64 bits so that a huge number is not first cut down to
                    // one that looks valid.
                    ERR_CONTINUE(type < 0 || type >= Variant::VARIANT_MAX);
                    pinfo.type = Variant::Type(type);
                    pinfo.name = d["name"];
                    ERR_CONTINUE(pinfo.name == "");
                    if (d.has("hint")) {
                        pinfo.hint = PropertyHint(d["hint"].operator int());
                    }
                    if (d.has("hint_string")) {
                        pinfo.hint_string = d["hint_string"];
                    }
                    if (d.has("usage")) {
                        pinfo.usage = d["usage"];
                    }
                    props.push_back(pinfo);
                }
            }
        }
        // Pushed to the front after this level's extra entries went to the back. For C extending
        // A, the first round gives C's members and C's extras; the second gives A's members, C's
        // members, C's extras and A's extras.
        s->push_front_own_members(&props);
    }
    for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        p_properties->push_back(E->get());
    }
}

// The nearest level that describes the member decides. r_is_valid may be null; if it is given, it
// separates a member whose type is NIL from a name that no level knows.
Variant::Type VXScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        const Map<StringName, PropertyInfo>::Element *E = s->member_info.find(p_name);
        if (E) {
            if (r_is_valid) {
                *r_is_valid = true;
            }
            return E->get().type;
        }
    }
    if (r_is_valid) {
        *r_is_valid = false;
    }
    return Variant::NIL;
}

// A mode of 0 does not end the search. An override without a mode of its own therefore takes the
// mode of the base function: if A's function has mode 2 and C overrides it without one, the result
// for C is 2. get_rset_mode() follows the same rule for members.
int VXScriptInstance::get_rpc_mode(const StringName &p_method) const {
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        const Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(p_method);
        if (E && E->get()->rpc_mode != 0) {
            return E->get()->rpc_mode;
        }
    }
    return 0;
}

int VXScriptInstance::get_rset_mode(const StringName &p_member) const {
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        const Map<StringName, VXScript::MemberSlot>::Element *E = s->member_indices.find(p_member);
        if (E && E->get().rpc_mode != 0) {
            return E->get().rpc_mode;
        }
    }
    return 0;
}

// In contrast to the list made by the script, this one carries no types and names the arguments
// arg0, arg1 and so on. An overridden function appears once for each level that defines it.
void VXScriptInstance::get_method_list(List<MethodInfo> *p_list) const {
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        for (const Map<StringName, VXScriptFunction *>::Element *E = s->method_map.front(); E; E = E->next()) {
            MethodInfo mi;
            mi.name = E->key();
            mi.flags = METHOD_FLAG_NORMAL | METHOD_FLAG_FROM_SCRIPT;
            for (int i = 0; i < E->get()->argument_count; i++) {
                mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
            }
            p_list->push_back(mi);
        }
    }
}

bool VXScriptInstance::has_method(const StringName &p_method) const {
    for (const VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        if (s->method_map.has(p_method)) {
            return true;
        }
    }
    return false;
}

// The most derived function of that name runs, and no base version is called from here. A name
// that no level defines is reported through r_error alone, with nothing printed, so the caller
// decides whether it matters.
Variant VXScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
                               Variant::CallError &r_error) {
    for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(p_method);
        if (E) {
            return E->get()->call(this, p_args, p_argcount, r_error);
        }
    }
    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
    return Variant();
}

// Does nothing for names other than "_ready", so both multilevel calls can use it without a test
// of their own.
void VXScriptInstance::_run_ready_initializers(const StringName &p_method) {
    if (p_method != StringName("_ready")) {
        return;
    }
    // "onready" members are set just before "_ready" runs, base level first.
    Vector<VXScriptFunction *> ready;
    for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        if (s->implicit_ready) {
            ready.push_back(s->implicit_ready);
        }
    }
    // The record is copied to a local and held before any script code runs. That code may free
    // this object, after which no member may be touched, not even life itself; the held record can
    // still be asked. The loop below does so before each level.
    VXScriptInstanceLife *const self_life = life;
    VXScriptInstanceLife::Hold hold(self_life);
    for (int i = ready.size() - 1; i >= 0 && self_life->is_alive(); i--) {
        Variant::CallError ce;
        ready[i]->call(this, nullptr, 0, ce);
    }
}

// Runs the function at each level that defines it, the most derived first, and ignores results and
// errors. The Hold keeps the life record readable after a level has freed this object. It also
// raises the count above 1, which makes the destructor leave a Ref to the script in the record, so
// the function that is still running keeps its code.
void VXScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
    VXScriptInstanceLife *const self_life = life;
    VXScriptInstanceLife::Hold hold(self_life);
    _run_ready_initializers(p_method);
    for (VXScript *s = self_life->is_alive() ? script.ptr() : nullptr; s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(p_method);
        if (E) {
            Variant::CallError ce;
            E->get()->call(this, p_args, p_argcount, ce);
            if (!self_life->is_alive()) {
                return; // a level freed the object, or replaced its script
            }
        }
    }
}

void VXScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
    VXScriptInstanceLife *const self_life = life;
    VXScriptInstanceLife::Hold hold(self_life);
    _run_ready_initializers(p_method);
    if (!self_life->is_alive()) {
        return;
    }
    // Collected on the way up and then called from the end. For C extending B extending A the
    // vector holds C, B, A, and the calls run as A, B, C. The chain is not walked again once
    // script code has run.
    Vector<VXScriptFunction *> levels;
    for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(p_method);
        if (E) {
            levels.push_back(E->get());
        }
    }
    for (int i = levels.size() - 1; i >= 0 && self_life->is_alive(); i--) {
        Variant::CallError ce;
        levels[i]->call(this, p_args, p_argcount, ce);
    }
}

void VXScriptInstance::notification(int p_notification) {
    // "_notification" of every level that defines it, the most derived first.
    const Variant what = p_notification;
    const Variant *args[1] = {&what};
    VXScriptInstanceLife *const self_life = life;
    VXScriptInstanceLife::Hold hold(self_life);
    for (VXScript *s = script.ptr(); s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find("_notification");
        if (E) {
            Variant::CallError ce;
            E->get()->call(this, args, 1, ce);
            if (!self_life->is_alive()) {
                return; // a level freed the object, or replaced its script
            }
        }
    }
}

// Lets a "_to_string" function of the script supply the text. r_valid, which may be null, tells
// the caller whether it did: a missing function, a failed call and a result that is not a String
// all give false, and the last also reports an error.
String VXScriptInstance::to_string(bool *r_valid) {
    if (has_method("_to_string")) {
        Variant::CallError ce;
        Variant ret = call("_to_string", nullptr, 0, ce);
        if (ce.error == Variant::CallError::CALL_OK) {
            if (ret.get_type() != Variant::STRING) {
                if (r_valid) {
                    *r_valid = false;
                }
                ERR_FAIL_V_MSG(String(), "Wrong type for _to_string, must be a String.");
            }
            if (r_valid) {
                *r_valid = true;
            }
            return ret.operator String();
        }
    }
    if (r_valid) {
        *r_valid = false;
    }
    return String();
}

Ref<Script> VXScriptInstance::get_script() const {
    return Ref<Script>(script.ptr());
}

ScriptLanguage *VXScriptInstance::get_language() {
    return VXScriptLanguage::get_singleton();
}

// -- VXScriptLanguage -------------------------------------------------------------------------------

VXScriptLanguage *VXScriptLanguage::singleton = nullptr;

VXScriptLanguage::VXScriptLanguage() {
    // A second language object stops here and does not replace the first. Its destructor compares
    // pointers before it clears the singleton, so destroying it leaves the first one in place as
    // well.
    ERR_FAIL_COND(singleton);
    singleton = this;
    // If the build has no key, or the array cannot be made, script_cipher_key stays empty.
    // load_byte_code() goes by the size to tell whether encrypted scripts can be read.
    if (build_script_cipher_key_set && script_cipher_key.resize(32) == OK) {
        for (int i = 0; i < 32; i++) {
            script_cipher_key.write[i] = build_script_cipher_key[i];
        }
    }
    if (ProjectSettings::get_singleton()) {
        const int depth = GLOBAL_DEF("debug/settings/vxscript/max_call_stack", 1024);
        ProjectSettings::get_singleton()->set_custom_property_info(
                "debug/settings/vxscript/max_call_stack",
                PropertyInfo(Variant::INT, "debug/settings/vxscript/max_call_stack", PROPERTY_HINT_RANGE,
                             "1024,4096,1,or_greater"));
        // The range given above is a hint for editing the setting and does not stop a project file
        // from holding something else, so 0 or a negative depth falls back to 1024. Without
        // project settings the limit stays as VXScriptFunction has it.
        VXScriptFunction::set_max_call_stack(depth > 0 ? depth : 1024);
    }
    _allocate_call_stack();
}

VXScriptLanguage::~VXScriptLanguage() {
    _free_debug_state();
    if (singleton == this) {
        singleton = nullptr;
    }
}

int VXScriptLanguage::get_global_index(const StringName &p_name) const {
    const Map<StringName, int>::Element *E = globals.find(p_name);
    return E ? E->get() : -1;
}

// Replaces the value in place if the name is known, so an index given out by get_global_index()
// goes on meaning the same name. The first name added gets index 0 and the second index 1; adding
// the first again changes the value at 0 and appends nothing.
void VXScriptLanguage::add_global(const StringName &p_name, const Variant &p_value) {
    Map<StringName, int>::Element *E = globals.find(p_name);
    if (E) {
        global_array.write[E->get()] = p_value;
        return;
    }
    globals[p_name] = global_array.size();
    global_array.push_back(p_value);
}

void VXScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
    add_global(p_variable, p_value);
}

// These globals are kept by name, apart from the indexed ones, and can therefore be removed one at
// a time. Taking an entry out of the indexed array would shift the entries after it.
void VXScriptLanguage::add_named_global_constant(const StringName &p_name, const Variant &p_value) {
    named_globals[p_name] = p_value;
}

void VXScriptLanguage::remove_named_global_constant(const StringName &p_name) {
    ERR_FAIL_COND(!named_globals.has(p_name));
    named_globals.erase(p_name);
}

void VXScriptLanguage::get_reserved_words(List<String> *p_words) const {
    ERR_FAIL_NULL(p_words);
    static const char *const keywords[] = {
        // operators
        "and", "in", "not", "or",
        // types and values
        "false", "float", "int", "bool", "null", "PI", "TAU", "INF", "NAN", "self", "true", "void",
        // functions and declarations
        "as", "assert", "breakpoint", "class", "class_name", "extends", "is", "func", "preload", "setget",
        "signal", "tool", "yield", "const", "enum", "export", "onready", "static", "var",
        // control flow
        "break", "continue", "if", "elif", "else", "for", "pass", "return", "match", "while",
        // remote calls
        "remote", "sync", "master", "puppet", "slave", "remotesync", "mastersync", "puppetsync"};
    for (const char *word : keywords) {
        p_words->push_back(word);
    }
    // The built-in functions are read from their own table, so a function added there shows up
    // here without a change to the list above.
    for (int i = 0; i < VXScriptFunctions::FUNC_MAX; i++) {
        p_words->push_back(VXScriptFunctions::get_func_name(VXScriptFunctions::Function(i)));
    }
}

namespace {
// The file's text parsed for its declarations only; false when it does not open or parse, or its
// root is no class.
bool parse_class_file(const String &p_path, VXScriptParser &r_parser) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        return false;
    }
    const String text = f->get_as_utf8_string();
    if (r_parser.parse(text, p_path.get_base_dir(), true, p_path) != OK) {
        return false;
    }
    const VXScriptParser::ClassNode *root = r_parser.get_parse_tree();
    return root && root->type == VXScriptParser::Node::TYPE_CLASS;
}

// Files a base chain may go through before the walk gives up: files may extend each other in a
// ring.
constexpr int MAX_BASE_FILES = 1024;
} // namespace

// Returns the class name declared in the file, or an empty string if it declares none or cannot be
// parsed. If r_base_type is given, the chain of extends is followed from file to file to find the
// type at its end. Where the walk breaks off, because a file or an inner class is missing or the
// chain does not end, *r_base_type keeps the value the caller put there.
String VXScriptLanguage::get_global_class_name(const String &p_path, String *r_base_type,
                                               String *r_icon_path) const {
    VXScriptParser parser;
    if (!parse_class_file(p_path, parser)) {
        return String();
    }
    const VXScriptParser::ClassNode *c = parser.get_parse_tree();
    const String class_name = c->has_class_name ? String(c->name) : String();
    if (r_icon_path) {
        // A relative icon path is taken from the folder of the script: "../i.png" in "ui/a/b.vx"
        // becomes "ui/a/../i.png" and is then simplified to "ui/i.png".
        if (c->icon_path.empty() || c->icon_path.is_abs_path()) {
            *r_icon_path = c->icon_path;
        } else {
            *r_icon_path = p_path.get_base_dir().plus_file(c->icon_path).simplify_path();
        }
    }
    if (!r_base_type) {
        return class_name;
    }

    String current_path = p_path;
    // Each round looks at one class, and c and current_path move on together. Suppose a first file
    // extends a second one by path, and the second extends Node: round one parses the second file,
    // and round two finds the single name Node and stores it. A class without extends ends the
    // walk as "Reference".
    for (int files = 0;; files++) {
        if (files >= MAX_BASE_FILES) {
            ERR_PRINT("The chain of base classes of '" + p_path + "' does not end: files extend each other.");
            break;
        }
        if (!c->has_extends) {
            *r_base_type = "Reference";
            break;
        }
        if (c->extends_path == StringName() && c->extends_names.size() == 1) {
            *r_base_type = c->extends_names[0];
            break;
        }
        if (c->extends_path == StringName()) {
            break; // a dotted class path without a file: nothing to tell
        }
        // Copied out: parsing the next file frees this one's nodes.
        String path = c->extends_path;
        const Vector<StringName> names = c->extends_names;
        if (!names.empty()) {
            // The inner-class form: the file must open as written and hold text; it is then read
            // from beside the current file when relative.
            FileAccessRef f = FileAccess::open(path, FileAccess::READ);
            if (!f || f->get_as_utf8_string().empty()) {
                break;
            }
            if (path.is_rel_path()) {
                path = current_path.get_base_dir().plus_file(path).simplify_path();
            }
        }
        if (!parse_class_file(path, parser)) {
            break;
        }
        current_path = path;
        c = parser.get_parse_tree();
        // Follows the names one level at a time. For a file followed by X.Y, the first round finds
        // X in the root class of the file and the second finds Y in X. A missing name leaves c
        // null, which ends the outer loop. Without names, c stays at the root class.
        for (int i = 0; c && i < names.size(); i++) {
            const VXScriptParser::ClassNode *found = nullptr;
            for (int j = 0; j < c->subclasses.size(); j++) {
                if (c->subclasses[j]->name == names[i]) {
                    found = c->subclasses[j];
                    break;
                }
            }
            c = found;
        }
        if (!c) {
            break;
        }
    }
    return class_name;
}

// Fills the globals, and the order decides who keeps a name. Constants come first, and a class
// whose name is already taken is skipped. Engine singletons come last and replace what is there,
// because add_global() overwrites: if both a class "_Foo" and a singleton "Foo" exist, the global
// "Foo" ends up as the singleton, at the index the class had.
void VXScriptLanguage::init() {
    for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
        add_global(GlobalConstants::get_global_constant_name(i),
                   int64_t(GlobalConstants::get_global_constant_value(i)));
    }
    add_global("PI", Math_PI);
    add_global("TAU", Math_TAU);
    add_global("INF", INFINITY);
    add_global("NAN", NAN);

    // Script-facing wrappers are registered with a leading underscore ("_File") and reached
    // without it ("File"); the first class to claim a global name keeps it.
    List<StringName> classes;
    ClassDB::get_class_list(&classes);
    for (List<StringName>::Element *E = classes.front(); E; E = E->next()) {
        String global_name = E->get();
        if (global_name.begins_with("_")) {
            global_name = global_name.substr(1, global_name.length() - 1);
        }
        if (globals.has(global_name)) {
            continue;
        }
        // The wrapper gets the registered name with its underscore, because ClassDB::instance()
        // looks the class up under that one. Only the name that scripts see is shortened.
        Ref<VXScriptNativeClass> nc(memnew(VXScriptNativeClass(E->get())));
        add_global(global_name, Variant(static_cast<Object *>(nc.ptr())));
    }
    if (Engine::get_singleton()) {
        List<Engine::Singleton> singletons;
        Engine::get_singleton()->get_singletons(&singletons);
        for (List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
            add_global(E->get().name, Variant(E->get().ptr));
        }
    }
}

// Map and array are emptied together, since the map's values are positions in the array. An index
// obtained before this call must not be used afterwards.
void VXScriptLanguage::finish() {
    global_array.clear();
    globals.clear();
}

// -- ResourceFormatLoaderVXScript -------------------------------------------------------------------

// The scripts this thread is loading, outermost first.
static thread_local Vector<String> *loading_paths = nullptr;

// Tells whether a load of this path is already under way further up on the same thread, which
// happens when files load each other in a ring. Loads on other threads are not seen, because the
// list belongs to the thread.
bool VXScript::is_loading(const String &p_path) {
    if (!loading_paths) {
        return false;
    }
    for (int i = 0; i < loading_paths->size(); i++) {
        if ((*loading_paths)[i] == p_path) {
            return true;
        }
    }
    return false;
}

namespace {
// Keeps a path on the thread's list for the length of one load. Nested loads make nested scopes,
// which end in reverse order, so removing the last entry removes the scope's own. The outermost
// scope creates the vector and deletes it again, and the thread keeps nothing between loads.
struct LoadingScope {
    bool owns = false;
    explicit LoadingScope(const String &p_path) {
        if (!loading_paths) {
            loading_paths = memnew(Vector<String>);
            owns = true;
        }
        loading_paths->push_back(p_path);
    }
    ~LoadingScope() {
        loading_paths->remove(loading_paths->size() - 1);
        if (owns) {
            memdelete(loading_paths);
            loading_paths = nullptr;
        }
    }
};
} // namespace

// Reads from p_path but gives the script the path p_original_path if there is one, so that a file
// standing in for another is known under the name it was asked for. r_error may be null; it is set
// to a failure at the start and becomes OK only at the end.
Ref<Resource> ResourceFormatLoaderVXScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
    if (r_error) {
        *r_error = ERR_FILE_CANT_OPEN;
    }
    // A missing file is the resource loader's to report, once.
    if (!FileAccess::exists(p_path)) {
        if (r_error) {
            *r_error = ERR_FILE_NOT_FOUND;
        }
        return Ref<Resource>();
    }
    Ref<VXScript> script;
    script.instance();
    const String path = p_original_path.empty() ? p_path : p_original_path;
    LoadingScope scope(path);
    if (p_path.ends_with(".vxe") || p_path.ends_with(".vxc")) {
        script->set_script_path(path);
        // Comes before load_byte_code(), which hands get_path() to the parser.
        script->set_path(path, true);
        const Error err = script->load_byte_code(p_path);
        if (err != OK) {
            // Unlike a source script, a compiled one that does not read or build is not loaded.
            if (r_error) {
                *r_error = err;
            }
            ERR_FAIL_V_MSG(Ref<Resource>(), "Cannot load byte code from file '" + p_path + "'.");
        }
    } else {
        const Error err = script->load_source_code(p_path);
        if (err != OK) {
            if (r_error) {
                *r_error = err;
            }
            ERR_FAIL_V_MSG(Ref<Resource>(), "Cannot load source code from file '" + p_path + "'.");
        }
        // Both paths are set before reload(), which takes the folder for relative paths and the
        // file name in its messages from them.
        script->set_script_path(path);
        script->set_path(path, true);
        // A script that fails to compile still loads, so its errors can be shown and fixed; it
        // cannot make instances.
        (void)script->reload();
    }
    if (r_error) {
        *r_error = OK;
    }
    return Ref<Resource>(script.ptr());
}

void ResourceFormatLoaderVXScript::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("vx");
    p_extensions->push_back("vxc");
    p_extensions->push_back("vxe");
}

bool ResourceFormatLoaderVXScript::handles_type(const String &p_type) const {
    return p_type == "Script" || p_type == "VXScript";
}

String ResourceFormatLoaderVXScript::get_resource_type(const String &p_path) const {
    const String ext = p_path.get_extension().to_lower();
    return ext == "vx" || ext == "vxc" || ext == "vxe" ? "VXScript" : "";
}

void ResourceFormatLoaderVXScript::get_dependencies(const String &p_path, List<String> *p_dependencies,
                                                   bool p_add_types) {
    (void)p_add_types;
    // A throwaway script that serves just to read the text. It gets no resource path and is not
    // compiled, so asking for dependencies leaves loaded scripts alone. If the text does not
    // parse, the list stays as it was.
    Ref<VXScript> probe;
    probe.instance();
    if (probe->load_source_code(p_path) != OK) {
        ERR_FAIL_MSG("Cannot open file '" + p_path + "'.");
    }
    const String source = probe->get_source_code();
    if (source.empty()) {
        return;
    }
    VXScriptParser parser;
    if (parser.parse(source, p_path.get_base_dir(), true, p_path, true) != OK) {
        return;
    }
    for (const List<String>::Element *E = parser.get_dependencies().front(); E; E = E->next()) {
        p_dependencies->push_back(E->get());
    }
}

// -- ResourceFormatSaverVXScript --------------------------------------------------------------------

Error ResourceFormatSaverVXScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    (void)p_flags;
    // The conversion gives null for a resource that is not a VXScript, and the save then fails
    // before the file is touched. What gets written is the source text as the script holds it,
    // whether or not it compiles.
    Ref<VXScript> sqscr = Ref<VXScript>(p_resource);
    ERR_FAIL_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
    return ScriptSourceFile::save(p_path, sqscr->get_source_code(), "Cannot save VXScript file '" + p_path + "'.");
}

bool ResourceFormatSaverVXScript::recognize(const Ref<Resource> &p_resource) const {
    return Object::cast_to<VXScript>(p_resource.ptr()) != nullptr;
}

void ResourceFormatSaverVXScript::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                           List<String> *p_extensions) const {
    // Only the source form is offered: the compiled forms can be loaded by the class above but are
    // not written here. For other resources the list stays unchanged.
    if (Object::cast_to<VXScript>(p_resource.ptr())) {
        p_extensions->push_back("vx");
    }
}
