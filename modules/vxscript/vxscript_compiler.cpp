/*
 * Turns the syntax tree of one VXScript file into bytecode and fills in the script objects that
 * carry it. compile() makes or takes back a script object per inner class, then settles the class
 * levels (bases, members, constants, signals), and compiles function bodies last, so a body can
 * use a class declared further down. Within a function, blocks and expressions append to one
 * CodeGen; an expression returns the address of its value, negative on failure, with the first
 * message kept in error. These passes share the class maps, so compiles on one object must not
 * overlap.
 */
#include "modules/vxscript/vxscript_compiler.h"

#include "core/io/resource_loader.h"
#include "core/object/class_db.h"

typedef VXScriptFunction F;
typedef VXScriptParser::OperatorNode ON;
typedef VXScriptParser::ControlFlowNode CF;

// Numbers names from 0 in order of first use. The number is written into the bytecode and later
// becomes the index in the function's global_names. Asking for x, y, x gives 0, 1, 0.
int VXScriptCompiler::CodeGen::get_name_map_pos(const StringName &p_name) {
    Map<StringName, int>::Element *E = name_map.find(p_name);
    if (E) {
        return E->get();
    }
    // The size has to be read before the insertion below: operator[] adds the entry, and the
    // number would come out one too large.
    const int pos = name_map.size();
    name_map[p_name] = pos;
    return pos;
}

// Notes that from p_line on a name starts or stops standing for a stack slot. The events are
// copied to the finished function in the order they were recorded.
void VXScriptCompiler::CodeGen::_record_scope_event(const StringName &p_name, int p_slot, bool p_added,
                                                   int p_line) {
    if (String(p_name).begins_with("#")) {
        return; // the compiler's own slots are no one's variables
    }
    VXScriptFunction::ScopeEvent event;
    event.line = p_line;
    event.pos = p_slot;
    event.added = p_added;
    event.identifier = p_name;
    scope_events.push_back(event);
}

// Records an exit for what the current scope holds beyond p_outer. A name absent from the outer
// map counts, and so does one with another slot there: with x in slot 0 outside and a new x in
// slot 3 inside, the exit is for slot 3.
void VXScriptCompiler::CodeGen::_record_scope_exits(const Map<StringName, int> &p_outer) {
    for (const Map<StringName, int>::Element *E = stack_identifiers.front(); E; E = E->next()) {
        const Map<StringName, int>::Element *O = p_outer.find(E->key());
        if (!O || O->get() != E->get()) {
            // The block's last line still shows it: it leaves on the line after.
            _record_scope_event(E->key(), E->get(), false, current_line + 1);
        }
    }
}

// Whether a constant entry can stand for p_value. Equality is not enough for reals: 0.0 and -0.0
// are equal, yet they print apart and 1 / x tells them apart, so values made of reals must also
// have the same text.
static bool is_same_constant(const Variant &p_entry, const Variant &p_value) {
    // Types must match, not just values: the integer 1 and the real 1.0 need entries of their own,
    // since 1 / 2 and 1.0 / 2 give different results.
    if (p_entry.get_type() != p_value.get_type() || !(p_entry == p_value)) {
        return false;
    }
    switch (p_value.get_type()) {
        case Variant::REAL:
        case Variant::VECTOR2:
        case Variant::RECT2:
        case Variant::VECTOR3:
        case Variant::TRANSFORM2D:
        case Variant::PLANE:
        case Variant::QUAT:
        case Variant::AABB:
        case Variant::BASIS:
        case Variant::TRANSFORM:
        case Variant::COLOR:
            return String(p_entry) == String(p_value);
        default:
            return true;
    }
}

// Returns the index that ADDR_FUNCTION_CONSTANT addresses carry. Emitted code already contains
// earlier indices, so entries may be appended but not removed or reordered. The literals 1, 1.0, 1
// give 0, 1, 0.
int VXScriptCompiler::CodeGen::get_constant_pos(const Variant &p_value) {
    // Equal values of the same type share an entry; tables stay small, so a scan is enough.
    for (int i = 0; i < constants.size(); i++) {
        if (is_same_constant(constants[i], p_value)) {
            return i;
        }
    }
    constants.push_back(p_value);
    return constants.size() - 1;
}

// Keeps the first error and its position; later calls change nothing, so a caller further up can
// report its own failure without hiding the cause. The result is false in both cases. Without a
// node the position is 0, 0.
bool VXScriptCompiler::_set_error(const String &p_error, const P::Node *p_node) {
    if (!error.empty()) {
        return false;
    }
    error = p_error;
    err_line = p_node ? p_node->line : 0;
    err_column = p_node ? p_node->column : 0;
    return false;
}

// Maps an operator and its assigning form to the same Variant operator, so += evaluates with
// OP_ADD. OP_MAX means there is no counterpart: and, or, calls, indexing and plain assignment end
// there and have to be dealt with before BC_EVALUATE is emitted.
Variant::Operator VXScriptCompiler::_variant_operator(ON::Operator p_op) {
    switch (p_op) {
    case ON::OP_NEGATE: return Variant::OP_NEGATE;
    case ON::OP_POSITIVE: return Variant::OP_POSITIVE;
    case ON::OP_NOT: return Variant::OP_NOT;
    case ON::OP_BIT_NEGATE: return Variant::OP_BIT_NEGATE;
    case ON::OP_IN: return Variant::OP_IN;
    case ON::OP_EQUAL: return Variant::OP_EQUAL;
    case ON::OP_NOT_EQUAL: return Variant::OP_NOT_EQUAL;
    case ON::OP_LESS: return Variant::OP_LESS;
    case ON::OP_LESS_EQUAL: return Variant::OP_LESS_EQUAL;
    case ON::OP_GREATER: return Variant::OP_GREATER;
    case ON::OP_GREATER_EQUAL: return Variant::OP_GREATER_EQUAL;
    case ON::OP_ADD:
    case ON::OP_ASSIGN_ADD: return Variant::OP_ADD;
    case ON::OP_SUBTRACT:
    case ON::OP_ASSIGN_SUBTRACT: return Variant::OP_SUBTRACT;
    case ON::OP_MULTIPLY:
    case ON::OP_ASSIGN_MULTIPLY: return Variant::OP_MULTIPLY;
    case ON::OP_DIVIDE:
    case ON::OP_ASSIGN_DIVIDE: return Variant::OP_DIVIDE;
    case ON::OP_MODULE:
    case ON::OP_ASSIGN_MODULE: return Variant::OP_MODULE;
    case ON::OP_SHIFT_LEFT:
    case ON::OP_ASSIGN_SHIFT_LEFT: return Variant::OP_SHIFT_LEFT;
    case ON::OP_SHIFT_RIGHT:
    case ON::OP_ASSIGN_SHIFT_RIGHT: return Variant::OP_SHIFT_RIGHT;
    case ON::OP_BIT_AND:
    case ON::OP_ASSIGN_BIT_AND: return Variant::OP_BIT_AND;
    case ON::OP_BIT_OR:
    case ON::OP_ASSIGN_BIT_OR: return Variant::OP_BIT_OR;
    case ON::OP_BIT_XOR:
    case ON::OP_ASSIGN_BIT_XOR: return Variant::OP_BIT_XOR;
    default: return Variant::OP_MAX;
    }
}

// Converts a parser type to the form stored with members, arguments and return values. An unset
// type gives an untyped result. So does one that cannot be converted: that prints an error but
// does not set the compiler's own, so a caller that needs the type must check has_type.
VXScriptDataType VXScriptCompiler::_vxtype_from_datatype(const P::DataType &p_type) const {
    VXScriptDataType t;
    if (!p_type.has_type) {
        return t;
    }
    t.has_type = true;
    switch (p_type.kind) {
    case P::DataType::BUILTIN:
        t.kind = VXScriptDataType::BUILTIN;
        t.builtin_type = p_type.builtin_type;
        break;
    case P::DataType::NATIVE:
        t.kind = VXScriptDataType::NATIVE;
        t.native_type = p_type.native_type;
        break;
    // These scripts are held by reference as well as pointed to, unlike the classes of this file
    // below.
    case P::DataType::SCRIPT:
    case P::DataType::VXSCRIPT:
        t.kind = p_type.kind == P::DataType::SCRIPT ? VXScriptDataType::SCRIPT : VXScriptDataType::VXSCRIPT;
        t.script_type_ref = p_type.script_type;
        t.script_type = p_type.script_type.ptr();
        break;
    case P::DataType::CLASS: {
        // A class of this file: its script is only pointed to. The scripts of one file would
        // otherwise hold each other through their types (a function of A taking a B, one of B an
        // A) and never be freed; the type only ever compares the pointer.
        const Map<const P::ClassNode *, VXScript *>::Element *E = class_scripts.find(p_type.class_type);
        // class_scripts is filled for the whole file before types are converted, so a class not
        // found here does not belong to the tree being compiled.
        if (!E) {
            ERR_PRINT("Parser bug: Cannot locate datatype class.");
            return VXScriptDataType();
        }
        t.kind = VXScriptDataType::VXSCRIPT;
        t.script_type = E->get();
        t.native_type = E->get()->get_instance_base_type();
    } break;
    default:
        ERR_PRINT("Parser bug: converting unresolved type.");
        return VXScriptDataType();
    }
    return t;
}

// A class of this file as an operand: by its name where the lookup of script constants at run
// time finds it (no reference held: see the class types above), else as a constant of the function.
int VXScriptCompiler::_class_address(CodeGen &codegen, VXScript *p_class) {
    // The search takes the levels in the same order as _parse_identifier: a script, its enclosing
    // classes, then its base. The first entry of that name decides. If it holds something else,
    // the name would lead to the wrong value, so the class becomes a function constant. A class
    // without a name goes straight to the constant.
    const StringName name = p_class->declared_name;
    for (VXScript *base = codegen.script; base && name != StringName(); base = base->base_script_ptr) {
        for (VXScript *s = base; s; s = s->outer_script) {
            const Map<StringName, Variant>::Element *E = s->constant_map.find(name);
            if (!E) {
                continue;
            }
            if (E->get().get_type() == Variant::OBJECT && static_cast<Object *>(E->get()) == p_class) {
                return F::make_address(F::ADDR_SCRIPT_CONSTANT, codegen.get_name_map_pos(name));
            }
            return F::make_address(F::ADDR_FUNCTION_CONSTANT, codegen.get_constant_pos(Variant(p_class)));
        }
    }
    return F::make_address(F::ADDR_FUNCTION_CONSTANT, codegen.get_constant_pos(Variant(p_class)));
}

// Reserves the slot and returns its address. Nothing marks the level as taken: two calls with the
// same level give the same slot, so a caller that wants to keep a value must raise its own level.
int VXScriptCompiler::_temp(CodeGen &codegen, int p_level) {
    codegen.alloc_stack(p_level);
    return F::make_address(F::ADDR_TEMPORARY, p_level);
}

// Compiles p_args[p_from..] into addresses; a temporary result takes the next slot so the later
// arguments do not overwrite it.
int VXScriptCompiler::_parse_arguments(CodeGen &codegen, const Vector<P::Node *> &p_args, int p_from, int &r_level,
                                       Vector<int> &r_addrs) {
    // For f(a, g(), h()) at level 3 with a being a local, a keeps its own address and costs no
    // slot, g() lands in slot 3 and h() in slot 4. r_level comes back as 5, one above the last
    // temporary, so the caller can go on from there.
    for (int i = p_from; i < p_args.size(); i++) {
        const int ret = _parse_expression(codegen, p_args[i], r_level);
        if (ret < 0) {
            return ret;
        }
        // The bits above ADDR_BITS give the kind of address. Variables, members and constants have
        // a place of their own, so just a temporary uses up a level.
        if ((ret >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
            r_level++;
            codegen.alloc_stack(r_level);
        }
        r_addrs.push_back(ret);
    }
    return 0;
}

// Resolves a bare name, nearest meaning first: local, member, engine property of the owner, script
// constant, engine constant, global, global class. This order decides which one wins when names
// collide, so a local x hides a member x. Apart from the engine property, the result is an address
// and no code is emitted.
int VXScriptCompiler::_parse_identifier(CodeGen &codegen, const P::IdentifierNode *p_id, int p_stack_level) {
    const StringName &name = p_id->name;
    if (Map<StringName, int>::Element *E = codegen.stack_identifiers.find(name)) {
        return F::make_address(F::ADDR_VARIABLE, E->get());
    }
    // A static function has no instance: members and owner properties are skipped, and the name
    // falls through to constants and globals or to the error at the end.
    const bool is_static = codegen.function_node && codegen.function_node->is_static;
    if (!is_static) {
        if (Map<StringName, VXScript::MemberSlot>::Element *E = codegen.script->member_indices.find(name)) {
            return F::make_address(F::ADDR_MEMBER, E->get().index);
        }
        // A property of the engine class the script extends, read from the owner.
        VXScript *root = codegen.script;
        if (root->native.is_valid()) {
            bool valid = false;
            ClassDB::get_property_type(root->native->get_name(), name, &valid);
            if (valid) {
                // The property's value is loaded into a temporary, so a change to that temporary
                // does not reach the owner by itself; _parse_assign writes it back for a target
                // such as position.x.
                const int dst = _temp(codegen, p_stack_level);
                codegen.add(F::BC_LOAD_OWNER_PROPERTY);
                codegen.add(codegen.get_name_map_pos(name));
                codegen.add(dst);
                return dst;
            }
        }
    }
    // Walking the enclosing classes in the inner loop means that a constant of an enclosing class
    // hides one of the same name in a base. What is compiled is the name, not the value.
    for (VXScript *base = codegen.script; base; base = base->base_script_ptr) {
        for (VXScript *s = base; s; s = s->outer_script) {
            if (s->constant_map.has(name)) {
                return F::make_address(F::ADDR_SCRIPT_CONSTANT, codegen.get_name_map_pos(name));
            }
        }
    }
    // An integer constant of the engine class a script (or an enclosing one) extends, by its bare
    // name: NOTIFICATION_READY in a Node script.
    for (VXScript *outer = codegen.script; outer; outer = outer->outer_script) {
        const VXScript *native_level = nullptr;
        // The loop does not stop at the first hit: native_level ends on the last script of the
        // base chain that has a native class.
        for (const VXScript *s = outer; s; s = s->base_script_ptr) {
            if (s->native.is_valid()) {
                native_level = s;
            }
        }
        if (!native_level) {
            continue;
        }
        bool found = false;
        // The integer becomes a constant of the function, so this name is not looked up again at
        // run time.
        const int value = ClassDB::get_integer_constant(native_level->native->get_name(), name, &found);
        if (found) {
            return F::make_address(F::ADDR_FUNCTION_CONSTANT, codegen.get_constant_pos(Variant(int64_t(value))));
        }
    }
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    const int gidx = lang ? lang->get_global_index(name) : -1;
    if (gidx >= 0) {
        return F::make_address(F::ADDR_GLOBAL, gidx);
    }
    if (ScriptRegistry::is_global_class(name)) {
        // The file's own class name would load the file while it compiles.
        const P::ClassNode *outermost = parser ? parser->get_parse_tree() : nullptr;
        if (outermost && outermost->name == name) {
            _set_error("Using own name in class file is not allowed (creates a cyclic reference)", p_id);
            return -1;
        }
        // The other script is loaded right here, in the middle of this compile, and a failed load
        // ends the compile with an error.
        Ref<Resource> res = ResourceLoader::load(ScriptRegistry::get_global_class_path(name));
        if (res.is_null()) {
            _set_error("Can't load global class " + String(name) + ", cyclic reference?", p_id);
            return -1;
        }
        return F::make_address(F::ADDR_FUNCTION_CONSTANT, codegen.get_constant_pos(Variant(res.ptr())));
    }
    _set_error("Identifier not found: " + String(name), p_id);
    return -1;
}

// Emits an assignment and returns the address that holds the result. It knows three kinds of
// target: an indexed chain, a local or member with an address, and an owner property, which has no
// address and goes through load and store instructions. The bases and keys of a chain are computed
// before the assigned value.
int VXScriptCompiler::_parse_assign(CodeGen &codegen, const ON *p_op, int p_stack_level) {
    if (p_op->arguments.size() != 2) {
        _set_error("Bad assignment.", p_op);
        return -1;
    }
    const P::Node *target = p_op->arguments[0];
    // For x += 2 compound is true and vop is OP_ADD. For a plain or initial assignment vop is not
    // used.
    const bool compound = p_op->op != ON::OP_ASSIGN && p_op->op != ON::OP_INIT_ASSIGN;
    const Variant::Operator vop = compound ? _variant_operator(p_op->op) : Variant::OP_MAX;
    int slevel = p_stack_level;

    if (target->type == P::Node::TYPE_OPERATOR &&
        (static_cast<const ON *>(target)->op == ON::OP_INDEX ||
         static_cast<const ON *>(target)->op == ON::OP_INDEX_NAMED)) {
        // a.b[c].d = v: load every level but the last into temporaries, store into the last, then
        // write each level back so value types (vectors in arrays, say) keep the change.
        Vector<const ON *> chain;
        // chain runs from the last index back to the root: for a.b[c].d it holds .d, [c], .b, and
        // n ends on a.
        const P::Node *n = target;
        while (n->type == P::Node::TYPE_OPERATOR &&
               (static_cast<const ON *>(n)->op == ON::OP_INDEX || static_cast<const ON *>(n)->op == ON::OP_INDEX_NAMED)) {
            chain.push_back(static_cast<const ON *>(n));
            n = static_cast<const ON *>(n)->arguments[0];
        }
        // A chain rooted at an engine property by bare name (position.x += 1) works on a copy of
        // the property's value: the copy is written back to the owner at the end.
        StringName owner_property_root;
        // A local or member of that name hides the property, as when the name is read, and a
        // static function has no owner to write to.
        if (n->type == P::Node::TYPE_IDENTIFIER) {
            const StringName &root_name = static_cast<const P::IdentifierNode *>(n)->name;
            const bool is_static = codegen.function_node && codegen.function_node->is_static;
            if (!codegen.stack_identifiers.has(root_name) && !is_static &&
                !codegen.script->member_indices.has(root_name) && codegen.script->native.is_valid()) {
                bool valid = false;
                ClassDB::get_property_type(codegen.script->native->get_name(), root_name, &valid);
                if (valid) {
                    owner_property_root = root_name;
                }
            }
        }
        const int root = _parse_expression(codegen, n, slevel);
        int prev = root;
        if (prev < 0) {
            return prev;
        }
        // A temporary root has to survive until the write-back at the end, so the levels loaded
        // next start above it.
        if ((prev >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
            slevel++;
        }
        // One step of the chain. base is the address indexed into; key is a name position when
        // named is set and an address otherwise; value is the temporary with the loaded element,
        // or -1 for the last step, which gets stored to.
        struct Level {
            int base;
            int key;
            bool named;
            int value;
        };
        Vector<Level> levels;
        // Walks from the root outward. For a.b[c].d it loads t1 = a.b and t2 = t1[c], and leaves
        // the last level with base t2 and key d. A key is compiled once and its address used again
        // by the store, so a key with a side effect runs a single time.
        for (int i = chain.size() - 1; i >= 0; i--) {
            const ON *op = chain[i];
            Level l;
            l.base = prev;
            l.named = op->op == ON::OP_INDEX_NAMED;
            if (l.named) {
                if (op->arguments[1]->type != P::Node::TYPE_IDENTIFIER) {
                    _set_error("Bad named index.", op);
                    return -1;
                }
                l.key = codegen.get_name_map_pos(static_cast<const P::IdentifierNode *>(op->arguments[1])->name);
            } else {
                l.key = _parse_expression(codegen, op->arguments[1], slevel);
                if (l.key < 0) {
                    return l.key;
                }
                if ((l.key >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
                    slevel++;
                }
            }
            l.value = -1;
            if (i > 0) {
                l.value = _temp(codegen, slevel++);
                codegen.add(l.named ? F::BC_LOAD_ATTRIBUTE : F::BC_LOAD_KEYED);
                codegen.add(l.base);
                codegen.add(l.key);
                codegen.add(l.value);
                prev = l.value;
            }
            levels.push_back(l);
        }
        // Compiled above the loaded levels, so the temporaries of the value cannot overwrite bases
        // and keys that the stores still need.
        int value = _parse_expression(codegen, p_op->arguments[1], slevel);
        if (value < 0) {
            return value;
        }
        if ((value >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
            slevel++;
        }
        const Level &last = levels[levels.size() - 1];
        // Reads the current element, combines it with the value and stores the result instead of
        // the value: for a[i] += 2 with a[i] at 5, cur goes from 5 to 7.
        if (compound) {
            const int cur = _temp(codegen, slevel++);
            codegen.add(last.named ? F::BC_LOAD_ATTRIBUTE : F::BC_LOAD_KEYED);
            codegen.add(last.base);
            codegen.add(last.key);
            codegen.add(cur);
            codegen.add(F::BC_EVALUATE);
            codegen.add(vop);
            codegen.add(cur);
            codegen.add(value);
            codegen.add(cur);
            value = cur;
        }
        // The last level is stored first. For a.b[c].d = v the code is t2.d = v, t1[c] = t2, a.b =
        // t1. In the opposite order a container could receive a copy made before the change.
        for (int i = levels.size() - 1; i >= 0; i--) {
            const Level &l = levels[i];
            codegen.add(l.named ? F::BC_STORE_ATTRIBUTE : F::BC_STORE_KEYED);
            codegen.add(l.base);
            codegen.add(l.key);
            codegen.add(i == levels.size() - 1 ? value : l.value);
        }
        // root is the temporary copy of the property, changed by now through the stores above.
        // Without this step position.x = 1 would alter the copy and leave the owner where it was.
        if (owner_property_root != StringName()) {
            codegen.add(F::BC_STORE_OWNER_PROPERTY);
            codegen.add(codegen.get_name_map_pos(owner_property_root));
            codegen.add(root);
        }
        codegen.alloc_stack(slevel);
        return value;
    }

    if (target->type != P::Node::TYPE_IDENTIFIER) {
        _set_error("Invalid assignment target.", p_op);
        return -1;
    }
    const P::IdentifierNode *id = static_cast<const P::IdentifierNode *>(target);
    const StringName &name = id->name;
    int dst = -1;
    bool owner_property = false;
    P::DataType declared = id->datatype;
    // Local before member before engine property, as when a name is read. A property has no
    // address: dst stays -1 and owner_property tells that the name was found.
    if (Map<StringName, int>::Element *E = codegen.stack_identifiers.find(name)) {
        dst = F::make_address(F::ADDR_VARIABLE, E->get());
    } else if (!(codegen.function_node && codegen.function_node->is_static) && codegen.script->member_indices.has(name)) {
        const VXScript::MemberSlot &slot = codegen.script->member_indices[name];
        dst = F::make_address(F::ADDR_MEMBER, slot.index);
        // If the identifier carries no type, the member slot's built-in type decides whether the
        // value needs a conversion. Slots are complete here, since class levels are finished
        // before functions are compiled.
        if (!declared.has_type && slot.data_type.has_type && slot.data_type.kind == VXScriptDataType::BUILTIN) {
            declared.has_type = true;
            declared.kind = P::DataType::BUILTIN;
            declared.builtin_type = slot.data_type.builtin_type;
        }
    } else if (codegen.script->native.is_valid()) {
        bool valid = false;
        ClassDB::get_property_type(codegen.script->native->get_name(), name, &valid);
        owner_property = valid;
    }
    if (dst < 0 && !owner_property) {
        _set_error("Identifier not found: " + String(name), id);
        return -1;
    }

    int value = _parse_expression(codegen, p_op->arguments[1], slevel);
    if (value < 0) {
        return value;
    }
    if ((value >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
        slevel++;
    }
    // Built-in types get the converting copy; other declared types are stored with a plain copy.
    // NIL counts as no type.
    const bool typed = declared.has_type && declared.kind == P::DataType::BUILTIN && declared.builtin_type != Variant::NIL;
    if (compound && !owner_property && !typed) {
        // x op= v on an untyped local or member: one instruction, evaluated straight into x.
        codegen.add(F::BC_EVALUATE);
        codegen.add(vop);
        codegen.add(dst);
        codegen.add(value);
        codegen.add(dst);
        return dst;
    }
    // A typed target goes through a temporary: with an int x of 2, x += 1.5 evaluates to the real
    // 3.5, which must pass the conversion below before it may enter x. An owner property has to be
    // loaded first, as there is no address to evaluate on.
    if (compound) {
        int cur = dst;
        if (owner_property) {
            cur = _temp(codegen, slevel++);
            codegen.add(F::BC_LOAD_OWNER_PROPERTY);
            codegen.add(codegen.get_name_map_pos(name));
            codegen.add(cur);
        }
        const int res = _temp(codegen, slevel++);
        codegen.add(F::BC_EVALUATE);
        codegen.add(vop);
        codegen.add(cur);
        codegen.add(value);
        codegen.add(res);
        value = res;
    }
    // The address returned is that of the value, since the property has none.
    if (owner_property) {
        codegen.add(F::BC_STORE_OWNER_PROPERTY);
        codegen.add(codegen.get_name_map_pos(name));
        codegen.add(value);
        return value;
    }
    if (typed) {
        codegen.add(F::BC_COPY_AS_BUILTIN);
        codegen.add(declared.builtin_type);
        codegen.add(dst);
        codegen.add(value);
    } else {
        codegen.add(F::BC_COPY);
        codegen.add(dst);
        codegen.add(value);
    }
    return dst;
}

// Operators whose code begins with their first operand, compiled at the operator's own level: a
// chain of them is compiled from its deepest link upward (see _parse_operator_chain).
static bool is_compiled_chain_link(const VXScriptParser::Node *p_node) {
    // A link must compile arguments[0] before it emits code of its own, and at the level it was
    // given. An operator that does not keep to this has to be excluded below. A parent call, for
    // one, has a method name there and no operand.
    if (p_node->type != VXScriptParser::Node::TYPE_OPERATOR) {
        return false;
    }
    const ON *op = static_cast<const ON *>(p_node);
    if (op->arguments.empty()) {
        return false;
    }
    switch (op->op) {
    case ON::OP_PARENT_CALL:
    case ON::OP_YIELD:
    case ON::OP_INIT_ASSIGN:
    case ON::OP_TERNARY_ELSE:
        return false;
    default:
        // Relies on the enum keeping the assigning operators together from OP_ASSIGN to
        // OP_ASSIGN_BIT_XOR. The first argument of an assignment is a place to store to, not a
        // value to compute beforehand.
        return op->op < ON::OP_ASSIGN || op->op > ON::OP_ASSIGN_BIT_XOR;
    }
}

// A long chain (a + b + c ..., - - a, a.f().g() ...) is no nesting: its links are compiled from
// the deepest upward in a loop, each handed its first operand's address, so that a flat expression
// of 100,000 terms takes no native frame per term. The code is the same as the recursion's.
int VXScriptCompiler::_parse_operator_chain(CodeGen &codegen, const P::OperatorNode *p_op, int p_stack_level,
                                            bool p_root) {
    // For a + b + c the chain holds (a + b) + c, then a + b. The loop compiles a + b first, say
    // into slot 3, and when the outer sum asks for its first operand it gets slot 3 back and no
    // code is emitted twice.
    LocalVector<const P::OperatorNode *> chain;
    chain.push_back(p_op);
    while (is_compiled_chain_link(chain[chain.size() - 1]->arguments[0])) {
        chain.push_back(static_cast<const P::OperatorNode *>(chain[chain.size() - 1]->arguments[0]));
    }
    int address = -1;
    for (uint32_t k = chain.size(); k-- > 0;) {
        // These members tell _parse_expression which node is compiled already, where its value is
        // and at which level it was compiled. The deepest link gets null, so it compiles its own
        // first operand.
        compiled_link = k + 1 < chain.size() ? chain[k + 1] : nullptr;
        compiled_link_address = address;
        compiled_link_level = p_stack_level;
        // The outermost link alone can be the statement itself: in a.f().g() the result of f() is
        // needed as the base of g().
        address = _parse_expression(codegen, chain[k], p_stack_level, p_root && k == 0);
        // _parse_expression clears compiled_link when it hands the address out. If the link is
        // still set after a success, the operator did not ask for its first operand, and the code
        // emitted for it cannot be right.
        if (compiled_link) {
            compiled_link = nullptr;
            if (address >= 0) {
                _set_error("Bug in bytecode compiler, operator chain not compiled in order.", chain[k]);
                return -1;
            }
        }
        if (address < 0) {
            return address;
        }
    }
    return address;
}

// Emits code for an expression and returns the address of its value, or a negative number once an
// error is set. Locals, members and constants come back as their own address. Computed values,
// assignments aside, land in the temporary at p_stack_level, and the slots above it may be
// overwritten on the way. p_root says that the value is not used, which changes how a call is
// emitted.
int VXScriptCompiler::_parse_expression(CodeGen &codegen, const P::Node *p_expression, int p_stack_level,
                                        bool p_root) {
    // The first operand of a chain link, compiled already: its address is handed out once and the
    // marker cleared. The level has to match because the address may be the temporary of that very
    // level.
    if (p_expression == compiled_link) {
        compiled_link = nullptr;
        if (p_stack_level != compiled_link_level) {
            _set_error("Bug in bytecode compiler, operator chain compiled at another level.", p_expression);
            return -1;
        }
        return compiled_link_address;
    }
    if (is_compiled_chain_link(p_expression)) {
        const P::Node *first = static_cast<const P::OperatorNode *>(p_expression)->arguments[0];
        // Enters the loop if the first operand is a link that is not compiled yet. When the call
        // comes from the loop, first equals compiled_link and the node is compiled here, so the
        // two functions do not call each other without end.
        if (first != compiled_link && is_compiled_chain_link(first)) {
            return _parse_operator_chain(codegen, static_cast<const P::OperatorNode *>(p_expression), p_stack_level,
                                         p_root);
        }
    }
    switch (p_expression->type) {
    case P::Node::TYPE_IDENTIFIER:
        return _parse_identifier(codegen, static_cast<const P::IdentifierNode *>(p_expression), p_stack_level);
    case P::Node::TYPE_CONSTANT:
        return F::make_address(F::ADDR_FUNCTION_CONSTANT,
                               codegen.get_constant_pos(static_cast<const P::ConstantNode *>(p_expression)->value));
    case P::Node::TYPE_SELF:
        if (codegen.function_node && codegen.function_node->is_static) {
            _set_error("'self' not present in static function!", p_expression);
            return -1;
        }
        return F::make_address(F::ADDR_SELF, 0);
    case P::Node::TYPE_ARRAY: {
        const P::ArrayNode *an = static_cast<const P::ArrayNode *>(p_expression);
        int slevel = p_stack_level;
        Vector<int> addrs;
        if (_parse_arguments(codegen, an->elements, 0, slevel, addrs) < 0) {
            return -1;
        }
        // The result reuses the level where the elements began: with temporaries in slots 3 and 4,
        // the array is written to slot 3. The instruction therefore has to read its operands
        // before it stores the result. The same holds for the calls and operators below.
        const int dst = _temp(codegen, p_stack_level);
        codegen.add(F::BC_MAKE_ARRAY);
        codegen.add(addrs.size());
        for (int i = 0; i < addrs.size(); i++) {
            codegen.add(addrs[i]);
        }
        codegen.add(dst);
        return dst;
    }
    case P::Node::TYPE_DICTIONARY: {
        const P::DictionaryNode *dn = static_cast<const P::DictionaryNode *>(p_expression);
        int slevel = p_stack_level;
        // Keys and values go through _parse_arguments as one list: key, value, key, value. The
        // count written is that of the pairs, so {1: x, 2: y} has the count 2 followed by four
        // addresses.
        Vector<P::Node *> flat;
        for (int i = 0; i < dn->elements.size(); i++) {
            flat.push_back(dn->elements[i].key);
            flat.push_back(dn->elements[i].value);
        }
        Vector<int> addrs;
        if (_parse_arguments(codegen, flat, 0, slevel, addrs) < 0) {
            return -1;
        }
        const int dst = _temp(codegen, p_stack_level);
        codegen.add(F::BC_MAKE_DICTIONARY);
        codegen.add(dn->elements.size());
        for (int i = 0; i < addrs.size(); i++) {
            codegen.add(addrs[i]);
        }
        codegen.add(dst);
        return dst;
    }
    case P::Node::TYPE_CAST: {
        const P::CastNode *cn = static_cast<const P::CastNode *>(p_expression);
        const int src = _parse_expression(codegen, cn->source, p_stack_level);
        if (src < 0) {
            return src;
        }
        // The result takes the expression's own level, as every computed value does: a slot above
        // it would be the next operand's, which then overwrites the cast's value.
        const int dst = _temp(codegen, p_stack_level);
        // The target type is written in the form its instruction takes (a type number, a global or
        // a script), followed by source and result. The plain copy in the last branch has these
        // two the other way round, result first.
        const P::DataType &ct = cn->cast_type;
        if (ct.kind == P::DataType::BUILTIN) {
            codegen.add(F::BC_CONVERT_BUILTIN);
            codegen.add(ct.builtin_type);
        } else if (ct.kind == P::DataType::NATIVE) {
            VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
            const int gidx = lang ? lang->get_global_index(ct.native_type) : -1;
            if (gidx < 0) {
                _set_error("Unknown class: " + String(ct.native_type), cn);
                return -1;
            }
            codegen.add(F::BC_CONVERT_NATIVE);
            codegen.add(F::make_address(F::ADDR_GLOBAL, gidx));
        } else if (ct.script_type.is_valid()) {
            codegen.add(F::BC_CONVERT_SCRIPT);
            codegen.add(F::make_address(F::ADDR_FUNCTION_CONSTANT,
                                        codegen.get_constant_pos(Variant(ct.script_type.ptr()))));
        } else if (ct.kind == P::DataType::CLASS) {
            const VXScriptDataType class_type = _vxtype_from_datatype(ct);
            if (!class_type.has_type) {
                _set_error("Parser bug: unresolved data type.", cn);
                return -1;
            }
            codegen.add(F::BC_CONVERT_SCRIPT);
            codegen.add(_class_address(codegen, static_cast<VXScript *>(class_type.script_type)));
        } else {
            // A written name the type pass never reached (a cast inside an array literal): passed
            // through as before.
            codegen.add(F::BC_COPY);
            codegen.add(dst);
            codegen.add(src);
            return dst;
        }
        codegen.add(src);
        codegen.add(dst);
        return dst;
    }
    case P::Node::TYPE_OPERATOR:
        break;
    default:
        _set_error("Bug in bytecode compiler, unexpected node in parse tree while parsing expression.", p_expression);
        return -1;
    }

    const ON *on = static_cast<const ON *>(p_expression);
    switch (on->op) {
    case ON::OP_CALL: {
        if (on->arguments.empty()) {
            _set_error("Bad call.", on);
            return -1;
        }
        const P::Node *callee = on->arguments[0];
        int slevel = p_stack_level;
        Vector<int> addrs;
        // The callee's node selects the instruction: a type builds a value, a built-in function is
        // called by its number, and the rest is a method call. The first two have no base, so
        // their arguments begin at index 1. A method call has its base at 0, the method name at 1
        // and arguments from 2.
        if (callee->type == P::Node::TYPE_TYPE) {
            if (_parse_arguments(codegen, on->arguments, 1, slevel, addrs) < 0) {
                return -1;
            }
            codegen.alloc_call(addrs.size());
            const int dst = _temp(codegen, p_stack_level);
            codegen.add(F::BC_MAKE_VALUE);
            codegen.add(static_cast<const P::TypeNode *>(callee)->value_type);
            codegen.add(addrs.size());
            for (int i = 0; i < addrs.size(); i++) {
                codegen.add(addrs[i]);
            }
            codegen.add(dst);
            return dst;
        }
        if (callee->type == P::Node::TYPE_BUILT_IN_FUNCTION) {
            if (_parse_arguments(codegen, on->arguments, 1, slevel, addrs) < 0) {
                return -1;
            }
            codegen.alloc_call(addrs.size());
            const int dst = _temp(codegen, p_stack_level);
            codegen.add(F::BC_INVOKE_BUILTIN);
            codegen.add(static_cast<const P::BuiltInFunctionNode *>(callee)->function);
            codegen.add(addrs.size());
            for (int i = 0; i < addrs.size(); i++) {
                codegen.add(addrs[i]);
            }
            codegen.add(dst);
            return dst;
        }
        if (on->arguments.size() < 2 || on->arguments[1]->type != P::Node::TYPE_IDENTIFIER) {
            _set_error("Bad call.", on);
            return -1;
        }
        int base;
        // In a static function a call on self goes to the script, as there is no instance. This
        // has to be tested before _parse_expression, which reports self as an error there.
        if (callee->type == P::Node::TYPE_SELF && codegen.function_node && codegen.function_node->is_static) {
            base = F::make_address(F::ADDR_SCRIPT, 0);
        } else {
            base = _parse_expression(codegen, callee, slevel);
            if (base < 0) {
                return base;
            }
            // The base is read when the call is made, after the arguments: in a.f().g(h()) with
            // the result of f() in slot 3, h() has to go to slot 4.
            if ((base >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
                slevel++;
            }
        }
        if (_parse_arguments(codegen, on->arguments, 2, slevel, addrs) < 0) {
            return -1;
        }
        codegen.alloc_call(addrs.size());
        const int dst = _temp(codegen, p_stack_level);
        // A call that is a statement of its own uses BC_INVOKE, one whose value is needed
        // BC_INVOKE_RESULT. Both carry a result address, so their layout is the same.
        codegen.add(p_root ? F::BC_INVOKE : F::BC_INVOKE_RESULT);
        codegen.add(addrs.size());
        codegen.add(base);
        codegen.add(codegen.get_name_map_pos(static_cast<const P::IdentifierNode *>(on->arguments[1])->name));
        for (int i = 0; i < addrs.size(); i++) {
            codegen.add(addrs[i]);
        }
        codegen.add(dst);
        return dst;
    }
    case ON::OP_PARENT_CALL: {
        if (on->arguments.empty() || on->arguments[0]->type != P::Node::TYPE_IDENTIFIER) {
            _set_error("Bad parent call.", on);
            return -1;
        }
        int slevel = p_stack_level;
        Vector<int> addrs;
        if (_parse_arguments(codegen, on->arguments, 1, slevel, addrs) < 0) {
            return -1;
        }
        codegen.alloc_call(addrs.size());
        const int dst = _temp(codegen, p_stack_level);
        // The operands differ from the method call above: the name comes before the argument
        // count, and there is no base.
        codegen.add(F::BC_INVOKE_BASE);
        codegen.add(codegen.get_name_map_pos(static_cast<const P::IdentifierNode *>(on->arguments[0])->name));
        codegen.add(addrs.size());
        for (int i = 0; i < addrs.size(); i++) {
            codegen.add(addrs[i]);
        }
        codegen.add(dst);
        return dst;
    }
    case ON::OP_YIELD: {
        if (on->arguments.size() != 0 && on->arguments.size() != 2) {
            _set_error("Bad yield.", on);
            return -1;
        }
        int slevel = p_stack_level;
        Vector<int> addrs;
        if (_parse_arguments(codegen, on->arguments, 0, slevel, addrs) < 0) {
            return -1;
        }
        if (addrs.empty()) {
            codegen.add(F::BC_SUSPEND);
        } else {
            codegen.add(F::BC_SUSPEND_ON_SIGNAL);
            codegen.add(addrs[0]);
            codegen.add(addrs[1]);
        }
        // The call goes on here when it resumes, with the value it was resumed with.
        const int dst = _temp(codegen, p_stack_level);
        codegen.add(F::BC_RESUMED_VALUE);
        codegen.add(dst);
        return dst;
    }
    case ON::OP_IS:
    case ON::OP_IS_BUILTIN:
    case ON::OP_INDEX:
    case ON::OP_INDEX_NAMED: {
        if (on->arguments.size() != 2) {
            _set_error("Bad operator.", on);
            return -1;
        }
        int slevel = p_stack_level;
        const int a = _parse_expression(codegen, on->arguments[0], slevel);
        if (a < 0) {
            return a;
        }
        if ((a >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
            slevel++;
        }
        // What b holds depends on the operator: a name position for OP_INDEX_NAMED, a type number
        // for OP_IS_BUILTIN, an address for the other two. It goes into the same operand place, so
        // the instruction chosen below must match.
        int b = 0;
        if (on->op == ON::OP_INDEX_NAMED) {
            if (on->arguments[1]->type != P::Node::TYPE_IDENTIFIER) {
                _set_error("Bad named index.", on);
                return -1;
            }
            b = codegen.get_name_map_pos(static_cast<const P::IdentifierNode *>(on->arguments[1])->name);
        } else if (on->op == ON::OP_IS_BUILTIN) {
            if (on->arguments[1]->type != P::Node::TYPE_TYPE) {
                _set_error("Bad type test.", on);
                return -1;
            }
            b = static_cast<const P::TypeNode *>(on->arguments[1])->value_type;
        } else {
            b = _parse_expression(codegen, on->arguments[1], slevel);
            if (b < 0) {
                return b;
            }
        }
        const int dst = _temp(codegen, p_stack_level);
        switch (on->op) {
        case ON::OP_IS: codegen.add(F::BC_IS_INSTANCE_OF); break;
        case ON::OP_IS_BUILTIN: codegen.add(F::BC_HAS_BUILTIN_TYPE); break;
        case ON::OP_INDEX: codegen.add(F::BC_LOAD_KEYED); break;
        default: codegen.add(F::BC_LOAD_ATTRIBUTE); break;
        }
        codegen.add(a);
        codegen.add(b);
        codegen.add(dst);
        return dst;
    }
    case ON::OP_AND:
    case ON::OP_OR: {
        // Short-circuit: the second operand runs only when the first does not decide.
        const bool is_and = on->op == ON::OP_AND;
        const int jump = is_and ? F::BC_GOTO_UNLESS : F::BC_GOTO_IF;
        // Both operands may use p_stack_level, because the jump has read a before b is computed.
        // For "a and b" the code is: unless a go to F; unless b go to F; dst = true; go to end; F:
        // dst = false. For "or" the jumps are taken on true and the two constants swap. The result
        // is a boolean, not one of the operands.
        const int a = _parse_expression(codegen, on->arguments[0], p_stack_level);
        if (a < 0) {
            return a;
        }
        codegen.add(jump);
        codegen.add(a);
        const int patch1 = codegen.pos();
        codegen.add(0);
        const int b = _parse_expression(codegen, on->arguments[1], p_stack_level);
        if (b < 0) {
            return b;
        }
        codegen.add(jump);
        codegen.add(b);
        const int patch2 = codegen.pos();
        codegen.add(0);
        const int dst = _temp(codegen, p_stack_level);
        codegen.add(is_and ? F::BC_COPY_TRUE : F::BC_COPY_FALSE);
        codegen.add(dst);
        codegen.add(F::BC_GOTO);
        const int patch_end = codegen.pos();
        codegen.add(0);
        codegen.opcodes.write[patch1] = codegen.pos();
        codegen.opcodes.write[patch2] = codegen.pos();
        codegen.add(is_and ? F::BC_COPY_FALSE : F::BC_COPY_TRUE);
        codegen.add(dst);
        codegen.opcodes.write[patch_end] = codegen.pos();
        return dst;
    }
    case ON::OP_TERNARY_IF: {
        if (on->arguments.size() != 3) {
            _set_error("Bad ternary operator.", on);
            return -1;
        }
        const int cond = _parse_expression(codegen, on->arguments[0], p_stack_level);
        if (cond < 0) {
            return cond;
        }
        codegen.add(F::BC_GOTO_UNLESS);
        codegen.add(cond);
        const int patch_else = codegen.pos();
        codegen.add(0);
        // The result owns p_stack_level, so both branches start one level higher. The condition
        // may sit in the same slot, but the jump has read it by then. As both branches copy into
        // dst, the expression has one address whichever branch ran.
        const int dst = _temp(codegen, p_stack_level);
        const int t = _parse_expression(codegen, on->arguments[1], p_stack_level + 1);
        if (t < 0) {
            return t;
        }
        codegen.add(F::BC_COPY);
        codegen.add(dst);
        codegen.add(t);
        codegen.add(F::BC_GOTO);
        const int patch_end = codegen.pos();
        codegen.add(0);
        codegen.opcodes.write[patch_else] = codegen.pos();
        const int f = _parse_expression(codegen, on->arguments[2], p_stack_level + 1);
        if (f < 0) {
            return f;
        }
        codegen.add(F::BC_COPY);
        codegen.add(dst);
        codegen.add(f);
        codegen.opcodes.write[patch_end] = codegen.pos();
        return dst;
    }
    case ON::OP_INIT_ASSIGN:
    case ON::OP_ASSIGN:
    case ON::OP_ASSIGN_ADD:
    case ON::OP_ASSIGN_SUBTRACT:
    case ON::OP_ASSIGN_MULTIPLY:
    case ON::OP_ASSIGN_DIVIDE:
    case ON::OP_ASSIGN_MODULE:
    case ON::OP_ASSIGN_SHIFT_LEFT:
    case ON::OP_ASSIGN_SHIFT_RIGHT:
    case ON::OP_ASSIGN_BIT_AND:
    case ON::OP_ASSIGN_BIT_OR:
    case ON::OP_ASSIGN_BIT_XOR:
        return _parse_assign(codegen, on, p_stack_level);
    default:
        break;
    }

    // Plain unary and binary operators are left. OP_MAX means a node that no case above took and
    // that has no Variant counterpart.
    const Variant::Operator vop = _variant_operator(on->op);
    if (vop == Variant::OP_MAX || on->arguments.empty() || on->arguments.size() > 2) {
        _set_error("Bug in bytecode compiler, unexpected operator in parse tree.", on);
        return -1;
    }
    int slevel = p_stack_level;
    const int a = _parse_expression(codegen, on->arguments[0], slevel);
    if (a < 0) {
        return a;
    }
    // A unary operator passes its operand twice, so BC_EVALUATE has the same length with one
    // operand as with two.
    int b = a;
    if (on->arguments.size() == 2) {
        if ((a >> F::ADDR_BITS) == F::ADDR_TEMPORARY) {
            slevel++;
        }
        b = _parse_expression(codegen, on->arguments[1], slevel);
        if (b < 0) {
            return b;
        }
    }
    // For a * b + c * d with locals in slots 0 to 3 and level 4, a * b goes to slot 4 and c * d to
    // slot 5, and the sum is written over slot 4.
    const int dst = _temp(codegen, p_stack_level);
    codegen.add(F::BC_EVALUATE);
    codegen.add(vop);
    codegen.add(a);
    codegen.add(b);
    codegen.add(dst);
    return dst;
}

// Compiles the statements in order, with slots handed out from p_stack_level up. A declaration
// raises the level for the rest of the block, while the temporaries of a statement are free again
// once it ends. The raised level is local, so a later block uses the same slots again. Names live
// in a scope of their own, which has to be popped on each way out, errors included.
Error VXScriptCompiler::_parse_block(CodeGen &codegen, const P::BlockNode *p_block, int p_stack_level) {
    codegen.push_stack_identifiers();
    int slevel = p_stack_level;

    bool first_marked = false;
    for (int s = 0; s < p_block->statements.size(); s++) {
        const P::Node *st = p_block->statements[s];
        if (!first_marked && st->type != P::Node::TYPE_NEWLINE) {
            // The line break before a block's first line belongs to its header, so that line has no
            // mark of its own: give it one, or the debugger could never stop there.
            first_marked = true;
            if (st->line != codegen.current_line) {
                codegen.add(F::BC_LINE);
                codegen.add(st->line);
                codegen.current_line = st->line;
            }
        }
        switch (st->type) {
        case P::Node::TYPE_NEWLINE:
            // current_line has to move together with the marks: scope exits are dated from it, and
            // the test above uses it to avoid a second mark for the same line.
            codegen.add(F::BC_LINE);
            codegen.add(st->line);
            codegen.current_line = st->line;
            break;
        case P::Node::TYPE_LOCAL_VAR: {
            const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(st);
            // The name is added when its declaration is reached, so statements above it still see
            // an outer variable or member of that name.
            codegen.add_stack_identifier(lv->name, slevel);
            codegen.alloc_stack(slevel);
            slevel++;
            // A declaration inside a loop starts again from nil on every pass. An initial value
            // is the assignment statement the parser placed right after the declaration: it is
            // compiled there, once.
            codegen.add(F::BC_COPY);
            codegen.add(F::make_address(F::ADDR_VARIABLE, slevel - 1));
            codegen.add(F::make_address(F::ADDR_NIL, 0));
        } break;
        case P::Node::TYPE_CONTROL_FLOW: {
            const CF *cf = static_cast<const CF *>(st);
            switch (cf->flow_type) {
            case CF::FLOW_IF: {
                const int cond = _parse_expression(codegen, cf->arguments[0], slevel);
                if (cond < 0) {
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                // The target is not known yet: a 0 is written and its position kept in patch_else.
                // With an else body the jump lands behind the BC_GOTO that closes the first body,
                // without one it lands on whatever follows.
                codegen.add(F::BC_GOTO_UNLESS);
                codegen.add(cond);
                const int patch_else = codegen.pos();
                codegen.add(0);
                if (_parse_block(codegen, cf->body, slevel) != OK) {
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                if (cf->else_body) {
                    codegen.add(F::BC_GOTO);
                    const int patch_end = codegen.pos();
                    codegen.add(0);
                    codegen.opcodes.write[patch_else] = codegen.pos();
                    if (_parse_block(codegen, cf->else_body, slevel) != OK) {
                        codegen.pop_stack_identifiers();
                        return ERR_PARSE_ERROR;
                    }
                    codegen.opcodes.write[patch_end] = codegen.pos();
                } else {
                    codegen.opcodes.write[patch_else] = codegen.pos();
                }
            } break;
            case CF::FLOW_WHILE: {
                // The closing jump returns to this position, so the condition is computed again on
                // each pass. As it is known before the body is compiled, a continue can jump here
                // directly.
                const int start = codegen.pos();
                const int cond = _parse_expression(codegen, cf->arguments[0], slevel);
                if (cond < 0) {
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                codegen.add(F::BC_GOTO_UNLESS);
                codegen.add(cond);
                const int patch_exit = codegen.pos();
                codegen.add(0);
                codegen.jump_scopes.push_back(CodeGen::JumpScope());
                codegen.jump_scopes.back()->get().continue_target = start;
                if (_parse_block(codegen, cf->body, slevel) != OK) {
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                codegen.add(F::BC_GOTO);
                codegen.add(start);
                const CodeGen::JumpScope &js = codegen.jump_scopes.back()->get();
                // The failed condition and the breaks leave to the same position, behind the
                // closing jump.
                codegen.opcodes.write[patch_exit] = codegen.pos();
                for (int i = 0; i < js.break_patches.size(); i++) {
                    codegen.opcodes.write[js.break_patches[i]] = codegen.pos();
                }
                codegen.jump_scopes.pop_back();
            } break;
            case CF::FLOW_FOR: {
                if (cf->arguments.size() != 2 || cf->arguments[0]->type != P::Node::TYPE_IDENTIFIER) {
                    _set_error("Bad for loop.", cf);
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                // The loop keeps three slots: variable, counter and container. With slevel 2 these
                // are 2, 3 and 4, and the body starts at 5, so its locals and temporaries cannot
                // touch them.
                const int var_slot = slevel;
                const int counter = F::make_address(F::ADDR_TEMPORARY, slevel + 1);
                const int container = F::make_address(F::ADDR_TEMPORARY, slevel + 2);
                codegen.alloc_stack(slevel + 2);
                const int cval = _parse_expression(codegen, cf->arguments[1], slevel + 3);
                if (cval < 0) {
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                // The container gets a slot of its own because cval may be a variable that the
                // body assigns to, or a temporary at slevel + 3, which the first local of the body
                // would overwrite.
                codegen.add(F::BC_COPY);
                codegen.add(container);
                codegen.add(cval);
                // The loop variable is named after the container expression has been compiled, so
                // in "for x in x" the second x is still the outer one.
                codegen.push_stack_identifiers();
                codegen.add_stack_identifier(static_cast<const P::IdentifierNode *>(cf->arguments[0])->name, var_slot);
                const int var = F::make_address(F::ADDR_VARIABLE, var_slot);
                // BC_LOOP_START and BC_LOOP_NEXT have the same operands: counter, container, exit
                // position, variable. With an element to visit they run on, into the body or to
                // the jump back to it; otherwise they go to the exit, which is filled in at the
                // end.
                codegen.add(F::BC_LOOP_START);
                codegen.add(counter);
                codegen.add(container);
                const int patch_start = codegen.pos();
                codegen.add(0);
                codegen.add(var);
                const int body_start = codegen.pos();
                // No continue_target is set, since the position of BC_LOOP_NEXT is not known
                // before the body is compiled. Continues collect in continue_patches and are
                // pointed there afterwards.
                codegen.jump_scopes.push_back(CodeGen::JumpScope());
                if (_parse_block(codegen, cf->body, slevel + 3) != OK) {
                    codegen.pop_stack_identifiers();
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                const CodeGen::JumpScope &js = codegen.jump_scopes.back()->get();
                for (int i = 0; i < js.continue_patches.size(); i++) {
                    codegen.opcodes.write[js.continue_patches[i]] = codegen.pos();
                }
                codegen.add(F::BC_LOOP_NEXT);
                codegen.add(counter);
                codegen.add(container);
                const int patch_next = codegen.pos();
                codegen.add(0);
                codegen.add(var);
                codegen.add(F::BC_GOTO);
                codegen.add(body_start);
                codegen.opcodes.write[patch_start] = codegen.pos();
                codegen.opcodes.write[patch_next] = codegen.pos();
                for (int i = 0; i < js.break_patches.size(); i++) {
                    codegen.opcodes.write[js.break_patches[i]] = codegen.pos();
                }
                codegen.jump_scopes.pop_back();
                codegen.pop_stack_identifiers();
            } break;
            case CF::FLOW_BREAK:
            case CF::FLOW_CONTINUE: {
                if (codegen.jump_scopes.empty()) {
                    _set_error(cf->flow_type == CF::FLOW_BREAK ? "'break'' not within loop"
                                                               : "'continue' not within loop",
                               cf);
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                // The innermost scope takes the jump, be it a loop or a match branch. A while loop
                // has its continue target ready. For a break, and for a continue in a for loop or
                // match branch, the position is noted and filled in later.
                CodeGen::JumpScope &js = codegen.jump_scopes.back()->get();
                codegen.add(F::BC_GOTO);
                if (cf->flow_type == CF::FLOW_BREAK) {
                    js.break_patches.push_back(codegen.pos());
                    codegen.add(0);
                } else if (js.continue_target >= 0) {
                    codegen.add(js.continue_target);
                } else {
                    js.continue_patches.push_back(codegen.pos());
                    codegen.add(0);
                }
            } break;
            case CF::FLOW_RETURN: {
                int ret = F::make_address(F::ADDR_NIL, 0);
                if (cf->arguments.size()) {
                    ret = _parse_expression(codegen, cf->arguments[0], slevel);
                    if (ret < 0) {
                        codegen.pop_stack_identifiers();
                        return ERR_PARSE_ERROR;
                    }
                    // A declared built-in return type: the caller gets a value of that type
                    // (1 from "-> float" is 1.0), by the strict conversion of typed assignments.
                    const P::FunctionNode *fn = codegen.function_node;
                    if (fn && fn->return_type.has_type && fn->return_type.kind == P::DataType::BUILTIN &&
                        fn->return_type.builtin_type != Variant::NIL) {
                        // If ret is a temporary the converted value goes to slevel + 1, otherwise
                        // to slevel. Source and destination thus stay apart, and a returned
                        // variable or member keeps its own value.
                        const int converted = _temp(codegen, slevel + ((ret >> F::ADDR_BITS) == F::ADDR_TEMPORARY));
                        codegen.add(F::BC_COPY_AS_BUILTIN);
                        codegen.add(fn->return_type.builtin_type);
                        codegen.add(converted);
                        codegen.add(ret);
                        ret = converted;
                    }
                }
                codegen.add(F::BC_RETURN);
                codegen.add(ret);
            } break;
            case CF::FLOW_MATCH: {
                const P::MatchNode *mn = cf->match_node;
                if (!mn) {
                    _set_error("Bad match statement.", cf);
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                codegen.push_stack_identifiers();
                // The subject is copied into a slot of its own, so it is evaluated once however
                // many branches test it. Conditions and bodies start one level above.
                const int match_slot = slevel;
                codegen.alloc_stack(match_slot);
                const int subject = _parse_expression(codegen, mn->subject, slevel + 1);
                if (subject < 0) {
                    codegen.pop_stack_identifiers();
                    codegen.pop_stack_identifiers();
                    return ERR_PARSE_ERROR;
                }
                codegen.add(F::BC_COPY);
                codegen.add(F::make_address(F::ADDR_VARIABLE, match_slot));
                codegen.add(subject);
                // Branch conditions can read the subject through this name. A match inside a
                // branch puts its own slot under the same name until its scope is popped.
                codegen.stack_identifiers["#match_value"] = match_slot;
                Vector<int> end_patches;
                // Branches are tested in order: a failed condition jumps to the next test, a
                // finished body jumps past the match. For the last branch both lead to the end, so
                // a subject that fits no branch runs no body.
                for (int b = 0; b < mn->compiled_branches.size(); b++) {
                    const P::MatchNode::CompiledBranch &br = mn->compiled_branches[b];
                    const int cond = _parse_expression(codegen, br.condition, slevel + 1);
                    if (cond < 0) {
                        codegen.pop_stack_identifiers();
                        codegen.pop_stack_identifiers();
                        return ERR_PARSE_ERROR;
                    }
                    codegen.add(F::BC_GOTO_UNLESS);
                    codegen.add(cond);
                    const int patch_next = codegen.pos();
                    codegen.add(0);
                    // "continue" inside a branch moves on to the next pattern.
                    codegen.jump_scopes.push_back(CodeGen::JumpScope());
                    if (_parse_block(codegen, br.body, slevel + 1) != OK) {
                        codegen.pop_stack_identifiers();
                        codegen.pop_stack_identifiers();
                        return ERR_PARSE_ERROR;
                    }
                    codegen.add(F::BC_GOTO);
                    end_patches.push_back(codegen.pos());
                    codegen.add(0);
                    // A copy, not a reference: the scope is popped on the next line, and back()
                    // below has to mean the enclosing scope.
                    const CodeGen::JumpScope js = codegen.jump_scopes.back()->get();
                    codegen.jump_scopes.pop_back();
                    codegen.opcodes.write[patch_next] = codegen.pos();
                    for (int i = 0; i < js.continue_patches.size(); i++) {
                        codegen.opcodes.write[js.continue_patches[i]] = codegen.pos();
                    }
                    // "break" inside a match leaves the enclosing loop.
                    if (!codegen.jump_scopes.empty()) {
                        // The enclosing scope fills these jumps in along with its own. If it is
                        // the branch of another match, that one passes them on in turn; with no
                        // scope left they end the match being compiled.
                        for (int i = 0; i < js.break_patches.size(); i++) {
                            codegen.jump_scopes.back()->get().break_patches.push_back(js.break_patches[i]);
                        }
                    } else if (js.break_patches.size()) {
                        for (int i = 0; i < js.break_patches.size(); i++) {
                            end_patches.push_back(js.break_patches[i]);
                        }
                    }
                }
                for (int i = 0; i < end_patches.size(); i++) {
                    codegen.opcodes.write[end_patches[i]] = codegen.pos();
                }
                codegen.pop_stack_identifiers();
            } break;
            }
        } break;
        case P::Node::TYPE_ASSERT:
            // Assertions leave no code in this build: the condition is not even evaluated, so
            // one with side effects changes nothing.
            break;
        case P::Node::TYPE_BREAKPOINT:
            break;
        case P::Node::TYPE_BLOCK:
            if (_parse_block(codegen, static_cast<const P::BlockNode *>(st), slevel) != OK) {
                codegen.pop_stack_identifiers();
                return ERR_PARSE_ERROR;
            }
            break;
        default:
            // The value of an expression statement is dropped. p_root reaches the outermost node
            // alone, so calls among its operands still yield their results.
            if (_parse_expression(codegen, st, slevel, true) < 0) {
                codegen.pop_stack_identifiers();
                return ERR_PARSE_ERROR;
            }
            break;
        }
    }
    codegen.pop_stack_identifiers();
    return OK;
}

// Builds one function with a CodeGen of its own. Without p_func it builds one of the two implicit
// functions from p_implicit_block, and p_ready picks which. The function object is created once
// the code has compiled, so an error in the source leaves the functions the script has so far
// untouched.
Error VXScriptCompiler::_parse_function(VXScript *p_script, const P::ClassNode *p_class,
                                        const P::FunctionNode *p_func, const P::BlockNode *p_implicit_block,
                                        bool p_ready) {
    CodeGen codegen;
    codegen.script = p_script;
    codegen.class_node = p_class;
    codegen.function_node = p_func;

    int argc = 0;
    Vector<int> defarg_pos;
    if (p_func) {
        argc = p_func->arguments.size();
        // Arguments take slots 0 to argc - 1 in their order, and the body begins at level argc.
        for (int i = 0; i < argc; i++) {
            codegen.add_stack_identifier(p_func->arguments[i], i);
        }
        codegen.alloc_stack(argc - 1);
        if (p_func->default_values.size()) {
            // The code of the defaults lies in a row, each start noted. A call enters the row at
            // the first default it needs and runs through the rest into the body. The resulting
            // addresses are dropped here, so each expression has to store into its argument
            // itself.
            codegen.add(F::BC_GOTO_DEFAULTS);
            for (int i = 0; i < p_func->default_values.size(); i++) {
                defarg_pos.push_back(codegen.pos());
                if (_parse_expression(codegen, p_func->default_values[i], argc, true) < 0) {
                    // A bad default value fails the whole compile.
                    return ERR_PARSE_ERROR;
                }
            }
            // One entry more than there are defaults: the start of the body, for a call that
            // passes all arguments.
            defarg_pos.push_back(codegen.pos());
        }
        if (p_func->body && _parse_block(codegen, p_func->body, argc) != OK) {
            return ERR_PARSE_ERROR;
        }
    } else if (p_implicit_block) {
        if (_parse_block(codegen, p_implicit_block, 0) != OK) {
            return ERR_PARSE_ERROR;
        }
    }
    // Ends a function whose last statement is not a return. An implicit function without a block
    // consists of this alone.
    codegen.add(F::BC_STOP);

    VXScriptFunction *func = memnew(VXScriptFunction);
    func->script = p_script;
    func->source = p_script->path;
    func->name = p_func ? p_func->name : StringName(p_ready ? "@implicit_ready" : "@implicit_new");
    func->argument_count = argc;
    func->is_static = p_func && p_func->is_static;
    func->rpc_mode = p_func ? int(p_func->rpc_mode) : 0;
    func->initial_line = p_func ? p_func->line : 0;
    func->stack_size = codegen.stack_max;
    func->scope_events = codegen.scope_events;
    func->max_call_arguments = codegen.call_max;
    func->constants = codegen.constants;
    ERR_FAIL_COND_V(func->global_names.resize(codegen.name_map.size()) != OK, ERR_OUT_OF_MEMORY);
    // Turns the name map round, from name to number into number to name. The numbers run from 0 to
    // size - 1 without gaps, so each place in the array is filled.
    for (Map<StringName, int>::Element *E = codegen.name_map.front(); E; E = E->next()) {
        func->global_names.write[E->get()] = E->key();
    }
    if (defarg_pos.size()) {
        const int ndef = defarg_pos.size() - 1;
        func->default_argument_count = ndef;
        ERR_FAIL_COND_V(func->default_arguments.resize(ndef + 1) != OK, ERR_OUT_OF_MEMORY);
        // k missing arguments start at the defaults of the last k.
        for (int k = 0; k <= ndef; k++) {
            // With defaults at 2 and 7 and the body at 12, defarg_pos is 2, 7, 12 and
            // default_arguments becomes 12, 7, 2: no missing argument starts at 12, one at 7, two
            // at 2.
            func->default_arguments.write[k] = defarg_pos[ndef - k];
        }
    }
    if (p_func) {
        for (int i = 0; i < p_func->argument_types.size(); i++) {
            func->argument_types.push_back(_vxtype_from_datatype(p_func->argument_types[i]));
        }
        func->return_type = _vxtype_from_datatype(p_func->return_type);
    }
    func->code = codegen.opcodes;
    func->finalize();

    if (p_func) {
        // The map owns its functions, so an entry of the same name is deleted before it is
        // replaced. initializer is a second pointer to the object in the map, not an owner.
        if (p_script->method_map.has(p_func->name)) {
            memdelete(p_script->method_map[p_func->name]);
        }
        p_script->method_map[p_func->name] = func;
        F::methods_changed();
        if (p_func->name == StringName("_init")) {
            p_script->initializer = func;
        }
    } else {
        // A reference to the pointer itself, so that the assignment below changes the script's
        // field.
        VXScriptFunction *&slot = p_ready ? p_script->implicit_ready : p_script->implicit_initializer;
        if (slot) {
            memdelete(slot);
        }
        slot = func;
    }
    return OK;
}

// The class level of one class: base, members, constants (inner classes among them), signals.
Error VXScriptCompiler::_parse_class(VXScript *p_script, const P::ClassNode *p_class) {
    // parsing_classes holds the classes under way, parsed_classes the finished ones. Meeting a
    // class under way as a base means a cycle: with A extends B and B extends A, compiling A leads
    // to B, which finds A in the first set.
    parsing_classes.insert(p_class);
    // A class nested two levels or more may be reached (as a base) before its enclosing class:
    // that class level comes first, unless it is the one waiting for this.
    const P::ClassNode *outer = p_class->outer_class;
    // The top class of the file is exempt as an outer class: compile() starts with it, and it may
    // still be under way when it extends one of its own inner classes.
    if (outer && outer->outer_class && !parsed_classes.has(outer)) {
        Map<const P::ClassNode *, VXScript *>::Element *O = class_scripts.find(outer);
        if (!O || parsing_classes.has(outer)) {
            _set_error("Cyclic class reference for '" + String(p_class->name) + "'.", p_class);
            return ERR_PARSE_ERROR;
        }
        const Error err = _parse_class(O->get(), outer);
        if (err != OK) {
            return err;
        }
    }
    p_script->tool = p_class->is_tool;
    p_script->declared_name = p_class->name;

    // The base: an engine class, another script, or a class of this file.
    const P::DataType &base = p_class->base_type;
    p_script->_set_base_script(nullptr);
    // Besides the base link, each branch that succeeds sets native, the engine class behind the
    // script: named directly, taken over from the base, or Reference when no base is given. Owner
    // properties and engine constants are looked up through it when function bodies are compiled.
    if (base.kind == P::DataType::NATIVE && base.has_type) {
        p_script->native = Ref<VXScriptNativeClass>(memnew(VXScriptNativeClass(base.native_type)));
    } else if ((base.kind == P::DataType::VXSCRIPT || base.kind == P::DataType::SCRIPT) && base.script_type.is_valid()) {
        Ref<VXScript> bs = Ref<VXScript>(Object::cast_to<VXScript>(base.script_type.ptr()));
        // A script base that leads back to this class or one enclosing it (possible on a reload,
        // the script being in the cache) would hold the script that holds it. A fresh load refuses
        // the same ring in the parser.
        for (const VXScript *b = bs.ptr(); b; b = b->base_script_ptr) {
            for (const VXScript *o = p_script; o; o = o->outer_script) {
                if (b == o) {
                    _set_error("Cyclic inheritance: the base class " + bs->path + " extends this script.", p_class);
                    return ERR_PARSE_ERROR;
                }
            }
        }
        if (bs.is_null() || !bs->valid) {
            // _set_error gives false, so the value returned here is ERR_PARSE_ERROR.
            return _set_error("Script base is not a valid VXScript.", p_class) ? OK : ERR_PARSE_ERROR;
        }
        p_script->_set_base_script(bs.ptr());
        p_script->native = bs->native;
    } else if (base.kind == P::DataType::CLASS && base.class_type) {
        Map<const P::ClassNode *, VXScript *>::Element *E = class_scripts.find(base.class_type);
        if (!E) {
            _set_error("Parser bug: invalid inheritance.", p_class);
            return ERR_BUG;
        }
        if (parsing_classes.has(base.class_type)) {
            _set_error("Cyclic class reference for '" + String(p_class->name) + "'.", p_class);
            return ERR_PARSE_ERROR;
        }
        // A base declared later in the file is compiled first: its members come before ours.
        if (!parsed_classes.has(base.class_type)) {
            const Error err = _parse_class(E->get(), base.class_type);
            if (err != OK) {
                return err;
            }
        }
        p_script->_set_base_script(E->get());
        p_script->native = E->get()->native;
    } else {
        p_script->native = Ref<VXScriptNativeClass>(memnew(VXScriptNativeClass("Reference")));
    }

    if (p_script->base_script_ptr) {
        // Inherited members keep their indices and the class's own go behind them: after a base
        // with members 0 and 1, the first new one gets 2. Code of the base addresses members by
        // index, so it fits instances of this class too. This is why the class level of the base
        // has to be finished by now.
        p_script->member_indices = p_script->base_script_ptr->member_indices;
    }
    for (int i = 0; i < p_class->members.size(); i++) {
        const P::ClassNode::Member &m = p_class->members[i];
        VXScript::MemberSlot slot;
        slot.index = p_script->member_indices.size();
        slot.setter = m.setter;
        slot.getter = m.getter;
        slot.data_type = _vxtype_from_datatype(m.data_type);
        slot.rpc_mode = int(m.rpc_mode);
        // The map contains the inherited names, so a member that repeats one of a base script is
        // refused here.
        if (p_script->member_indices.has(m.identifier)) {
            _set_error("Member '" + String(m.identifier) + "' already exists in parent class.", p_class);
            return ERR_ALREADY_EXISTS;
        }
        p_script->member_indices[m.identifier] = slot;
        // members has just the names declared by this class, while member_indices has the
        // inherited ones as well.
        p_script->members.insert(m.identifier);
        PropertyInfo pi = VXScript::type_to_property(slot.data_type);
        pi.name = m.identifier;
        if (m.export_info.type != Variant::NIL) {
            // A declared type wins over the type of the export; hint and usage come from the
            // export in either case.
            if (!slot.data_type.has_type) {
                pi.type = m.export_info.type;
                pi.class_name = m.export_info.class_name;
            }
            pi.hint = m.export_info.hint;
            pi.hint_string = m.export_info.hint_string;
            pi.usage = m.export_info.usage;
        } else {
            pi.usage = PROPERTY_USAGE_SCRIPT_VARIABLE;
        }
        p_script->member_info[m.identifier] = pi;
        // An initial value that is a constant node is known without running code. Others are not
        // recorded as defaults.
        if (m.expression && m.expression->type == P::Node::TYPE_CONSTANT) {
            p_script->member_default_values[m.identifier] = static_cast<const P::ConstantNode *>(m.expression)->value;
        }
    }
    for (const Map<StringName, P::ClassNode::Constant>::Element *E = p_class->constants.front(); E; E = E->next()) {
        const P::Node *expr = E->get().expression;
        // Constants must have been reduced to a constant node before they get here; an expression
        // that was not ends the compile.
        if (!expr || expr->type != P::Node::TYPE_CONSTANT) {
            _set_error("Expected a constant expression.", expr ? expr : p_class);
            return ERR_PARSE_ERROR;
        }
        p_script->constant_map[E->key()] = static_cast<const P::ConstantNode *>(expr)->value;
    }
    const bool extends_native = base.kind == P::DataType::NATIVE && base.has_type;
    for (int i = 0; i < p_class->signals.size(); i++) {
        const StringName &name = p_class->signals[i].name;
        // The walk starts at this script, whose map fills as the loop goes on, so a signal
        // declared twice in the same class is found too.
        for (const VXScript *s = p_script; s; s = s->base_script_ptr) {
            if (s->signal_map.has(name)) {
                _set_error("Signal '" + String(name) + "' redefined (in current or parent class)", p_class);
                return ERR_ALREADY_EXISTS;
            }
        }
        // A class on a script base leaves the engine class at the root of its chain to the
        // parser's checks.
        if (extends_native && ClassDB::has_signal(base.native_type, name)) {
            _set_error("Signal '" + String(name) + "' redefined (original in native class '" +
                               String(base.native_type) + "')",
                       p_class);
            return ERR_ALREADY_EXISTS;
        }
        p_script->signal_map[name] = p_class->signals[i].arguments;
    }

    // Inner classes become constants of the enclosing class, which lets _parse_identifier and
    // _class_address find them by name. Their own class level may still be to come; the script
    // objects exist already.
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        const P::ClassNode *sub_node = p_class->subclasses[i];
        p_script->constant_map[sub_node->name] = Variant(p_script->subclasses[sub_node->name].ptr());
    }
    parsing_classes.erase(p_class);
    parsed_classes.insert(p_class);
    return OK;
}

// The class level of a class, then of its inner classes (those not compiled already as a base).
Error VXScriptCompiler::_parse_class_levels(VXScript *p_script, const P::ClassNode *p_class) {
    // A class may be finished already because an earlier one extends it. Its inner classes still
    // need their turn, so the walk goes on below it in that case too.
    if (!parsed_classes.has(p_class)) {
        const Error err = _parse_class(p_script, p_class);
        if (err != OK) {
            return err;
        }
    }
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        const P::ClassNode *sub_node = p_class->subclasses[i];
        const Error err = _parse_class_levels(p_script->subclasses[sub_node->name].ptr(), sub_node);
        if (err != OK) {
            return err;
        }
    }
    return OK;
}

// One script object per inner class, made before any class is compiled: an inner class may
// extend one declared after it. With p_keep_state the inner scripts of the same names are taken
// again; otherwise (and always below the first level) one left over from a destroyed outer script
// of the same qualified name is, so values that still hold it keep working.
void VXScriptCompiler::_make_inner_class_scripts(VXScript *p_script, const P::ClassNode *p_class, bool p_keep_state) {
    // Registering the script under its node lets types and bases refer to classes whatever their
    // order in the file. Qualified names grow from the outside in: class C inside B in a file with
    // path p is p::B::C.
    class_scripts[p_class] = p_script;
    // The copy holds references, so clearing subclasses does not free the inner scripts that may
    // be taken again below.
    const Map<StringName, Ref<VXScript>> old_map = p_script->subclasses;
    p_script->subclasses.clear();
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        const P::ClassNode *sub_node = p_class->subclasses[i];
        const String full_name = p_script->qualified_name + "::" + String(sub_node->name);
        Ref<VXScript> sub;
        if (p_keep_state) {
            const Map<StringName, Ref<VXScript>>::Element *E = old_map.find(sub_node->name);
            if (E) {
                sub = E->get();
            }
        }
        if (sub.is_null() && lang) {
            // Lookup and removal happen under one lock, which is released before
            // _reuse_inner_script takes it again.
            MutexLock lock(lang->lock);
            Map<String, ObjectID>::Element *O = lang->orphan_inner_classes.find(full_name);
            if (O) {
                // The entry is an object id, so a script that has been freed since shows up as
                // null, and its entry is dropped.
                VXScript *orphan = Object::cast_to<VXScript>(ObjectDB::get_instance(O->get()));
                if (!orphan) {
                    lang->orphan_inner_classes.erase(O);
                } else if (!orphan->_has_running_calls()) {
                    // One with a call under way (it may be the call that loads this file) keeps
                    // its code and its entry: a later compile takes it back.
                    lang->orphan_inner_classes.erase(O);
                    sub = Ref<VXScript>(orphan);
                }
            }
        }
        if (sub.is_valid()) {
            _reuse_inner_script(sub.ptr());
        } else {
            sub.instance();
        }
        sub->outer_script = p_script;
        sub->qualified_name = full_name;
        sub->path = p_script->path;
        p_script->subclasses[sub_node->name] = sub;
        _make_inner_class_scripts(sub.ptr(), sub_node, false);
    }
    // An inner class dropped here may live on in values that hold it: it no longer has this outer
    // script, which may go before it.
    for (const Map<StringName, Ref<VXScript>>::Element *E = old_map.front(); E; E = E->next()) {
        // A script counts as dropped if its name is gone or now belongs to another object; one
        // taken again is left alone. The reference in dropped_scripts keeps it alive until
        // compile() has looked at it.
        const Map<StringName, Ref<VXScript>>::Element *N = p_script->subclasses.find(E->key());
        if ((!N || N->get() != E->get()) && E->get()->outer_script == p_script) {
            E->get()->outer_script = nullptr;
            dropped_scripts.push_back(E->get());
        }
    }
}

// Empties an inner script for the new compile and sets the member values of its instances aside.
// The values have to be taken before clear() runs. compile() puts them back if the whole file
// compiles.
void VXScriptCompiler::_reuse_inner_script(VXScript *p_script) {
    ReusedScript reused;
    reused.script = Ref<VXScript>(p_script);
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    if (lang) {
        MutexLock lock(lang->lock);
        p_script->_keep_instance_values(reused.kept);
    }
    p_script->clear();
    reused_scripts.push_back(reused);
}

// The functions of a class, then those of its inner classes; a class is valid once all of them
// compiled.
Error VXScriptCompiler::_compile_class_functions(VXScript *p_script, const P::ClassNode *p_class) {
    // May run once the class levels of the whole file are settled, since bodies resolve members
    // and constants of their class, its bases and its enclosing classes while they compile.
    for (int i = 0; i < p_class->functions.size(); i++) {
        if (_parse_function(p_script, p_class, p_class->functions[i]) != OK) {
            return ERR_PARSE_ERROR;
        }
    }
    for (int i = 0; i < p_class->static_functions.size(); i++) {
        if (_parse_function(p_script, p_class, p_class->static_functions[i]) != OK) {
            return ERR_PARSE_ERROR;
        }
    }
    // Compiled even without a block, so a class that gets through here has an
    // implicit_initializer. implicit_ready is made just for a ready block with statements.
    if (_parse_function(p_script, p_class, nullptr, p_class->initializer) != OK) {
        return ERR_PARSE_ERROR;
    }
    if (p_class->ready_block && !p_class->ready_block->statements.empty() &&
        _parse_function(p_script, p_class, nullptr, p_class->ready_block, true) != OK) {
        return ERR_PARSE_ERROR;
    }
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        const P::ClassNode *sub_node = p_class->subclasses[i];
        if (_compile_class_functions(p_script->subclasses[sub_node->name].ptr(), sub_node) != OK) {
            return ERR_PARSE_ERROR;
        }
    }
    // Comes last on purpose of order: an error in a function or an inner class returns before this
    // line.
    p_script->valid = true;
    return OK;
}

// Fills p_script from the parser's tree and returns OK, or an error code with the message and its
// position kept in the members. With p_keep_state, inner class scripts of the last compile are
// used again. The script is cleared after the arguments and the tree were checked, so a null among
// them leaves it as it was.
Error VXScriptCompiler::compile(const VXScriptParser *p_parser, VXScript *p_script, bool p_keep_state) {
    ERR_FAIL_NULL_V(p_parser, ERR_INVALID_PARAMETER);
    ERR_FAIL_NULL_V(p_script, ERR_INVALID_PARAMETER);
    error = "";
    err_line = 0;
    err_column = 0;
    parser = p_parser;
    // Entries from an earlier compile are keyed by nodes of another tree and must not be found in
    // this one.
    class_scripts.clear();
    const P::ClassNode *root = p_parser->get_parse_tree();
    ERR_FAIL_NULL_V(root, ERR_INVALID_DATA);
    p_script->clear();
    parsed_classes.clear();
    parsing_classes.clear();
    reused_scripts.clear();
    // Inner classes derive their path and qualified name from this script, so its own name is set
    // before they are made.
    p_script->qualified_name = p_script->path;
    p_script->outer_script = nullptr;
    _make_inner_class_scripts(p_script, root, p_keep_state);
    Error err = _parse_class_levels(p_script, root);
    // Code and message are both checked: a message that was set without an error code still stops
    // the compile, and the end of the method turns it into ERR_PARSE_ERROR.
    if (err == OK && error.empty()) {
        err = _compile_class_functions(p_script, root);
    }
    if (err == OK && error.empty()) {
        // Values go back once the whole file has compiled, when the members and their indices are
        // final. After a failure they are discarded together with reused_scripts.
        for (int i = 0; i < reused_scripts.size(); i++) {
            reused_scripts[i].script.ptr()->_restore_instance_values(reused_scripts[i].kept);
        }
    }
    reused_scripts.clear();
    // Inner classes dropped by this compile that only hold each other go now.
    Vector<Ref<VXScript>> dropped = std::move(dropped_scripts);
    dropped_scripts.clear();
    for (int i = 0; i < dropped.size(); i++) {
        VXScript::_watch_if_self_held(dropped[i].ptr());
    }
    if (err != OK || !error.empty()) {
        p_script->valid = false;
        return err != OK ? err : ERR_PARSE_ERROR;
    }
    return OK;
}
