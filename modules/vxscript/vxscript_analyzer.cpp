/*
 * Takes the class tree of a parsed script, settles the type of its classes, members and
 * expressions, and records the first thing that doesn't fit. Bases come first, because member,
 * method and type lookups climb through base_type; the class-level check then settles constants,
 * signatures and members, which the check of function bodies reads. Expression types come from
 * _reduce_node_type, which calls the operator, index and call helpers, is called back by them, and
 * stores known results in the nodes. Lookups read current_class and current_function, so the
 * walkers set these before they descend. has_error stops the work, while a DataType without
 * has_type means "unknown" and passes the compatibility tests.
 */
#include "modules/vxscript/vxscript_parser.h"

#include "modules/vxscript/vxscript_parser_internal.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"

// The passes after the class parse: inheritance, type resolution and inference, the class-level
// and block checks, and the lowering of `match` statements to conditions.
//
// Sections:
//   Inheritance
//   Types: resolution and compatibility
//   Types: expressions (inference, call and member lookup)
//   Checks: class level, blocks, match statements

// -- Scripts named by the source ------------------------------------------------------------------

static VXScript *as_vxscript(const Ref<Script> &p_script) {
    // The cast gives null for an empty reference as well as for a script of another language, so a
    // caller that must tell the two apart has to test the reference itself.
    return Object::cast_to<VXScript>(p_script.ptr());
}

// A loaded VXScript as a base type: the script, and the engine class its instances are built on.
static VXScriptParser::DataType vxscript_type(VXScript *p_script) {
    VXScriptParser::DataType result;
    result.has_type = true;
    result.kind = VXScriptParser::DataType::VXSCRIPT;
    result.script_type = Ref<Script>(p_script);
    // _is_type_compatible reads native_type straight from the base type of a class node, so a base
    // built here must carry it. script_value_type leaves it empty; for those types the engine
    // class is asked from the script.
    result.native_type = p_script->get_instance_base_type();
    return result;
}

// The type a script value gives as a written type: a script of this language, or of another.
static VXScriptParser::DataType script_value_type(Script *p_script) {
    VXScriptParser::DataType result;
    result.has_type = true;
    // The result describes an instance of the script. A caller for which the name stands for the
    // class itself, such as the global class case in _find_identifier_type, sets is_meta_type
    // afterwards.
    result.kind = Object::cast_to<VXScript>(p_script) ? VXScriptParser::DataType::VXSCRIPT
                                                     : VXScriptParser::DataType::SCRIPT;
    result.script_type = Ref<Script>(p_script);
    return result;
}

// -- Inheritance ----------------------------------------------------------------------------------

void VXScriptParser::_set_first_error(const String &p_error, int p_line) {
    // A message already recorded stays, since a later one is often just its consequence. Code that
    // can go on after a failure, such as _resolve_type, reports through here.
    if (!has_error) {
        _set_error(p_error, p_line);
    }
}

// Steps r_base from a compiled script to its base: the base script, or its engine class.
void VXScriptParser::_script_base_type(VXScript *p_script, DataType &r_base) {
    // The flag has to survive the step: a lookup that started on the class itself must stay one on
    // its base, or the base's instance variables would show up on a class value.
    const bool meta = r_base.is_meta_type;
    DataType next;
    next.has_type = true;
    next.is_meta_type = meta;
    if (p_script->base_script.is_valid()) {
        next.kind = DataType::VXSCRIPT;
        next.script_type = Ref<Script>(p_script->base_script.ptr());
    } else {
        next.kind = DataType::NATIVE;
        next.native_type = p_script->get_instance_base_type();
        // Without an engine class the chain ends here. The lookup loops test has_type, so clearing
        // it stops them instead of sending an empty class name to ClassDB.
        next.has_type = next.native_type != StringName();
    }
    // r_base is overwritten last because it may hold the reference through which the caller
    // reached p_script, as in _get_member_type; p_script must not be used through that reference
    // after this.
    r_base = next;
}

// Finds what p_class extends and puts it in r_base; on false an error is recorded and r_base isn't
// to be used. A path is tried first. Without one, the first name is looked up as a global class,
// an autoload, a class or constant of this file from the enclosing class outward, and last as an
// engine class. Names after the first then step into inner classes.
bool VXScriptParser::_find_base_type(ClassNode *p_class, DataType &r_base) {
    const int line = p_class->line;
    const Vector<StringName> &names = p_class->extends_names;
    // A class without an extends clause is built on Reference, so its instances are counted by
    // reference.
    if (!p_class->has_extends) {
        r_base.has_type = true;
        r_base.kind = DataType::NATIVE;
        r_base.native_type = "Reference";
        return true;
    }

    VXScript *script = nullptr;
    if (p_class->extends_path != StringName()) {
        String path = p_class->extends_path;
        if (!path.is_abs_path()) {
            if (base_path.empty() || !base_path.is_abs_path()) {
                _set_first_error("Couldn't resolve relative path for the parent class: " + path, line);
                return false;
            }
            // Relative paths start from the folder of this script: with base_path "/game/units"
            // and "../base", the joined "/game/units/../base" is simplified to "/game/base". The
            // simple form matters because paths are compared as text elsewhere.
            path = base_path.plus_file(path).simplify_path();
        }
        bool in_load = false;
        Ref<Script> loaded = load_script(path, &in_load);
        // This has to come before the cast is tested: a script that is still loading may give
        // nothing usable, and the user would then read that the file couldn't be loaded instead of
        // learning about the cycle.
        if (in_load) {
            _set_first_error("Cyclic inheritance: the base class " + path + " extends this script.", line);
            return false;
        }
        script = as_vxscript(loaded);
        if (!script) {
            _set_first_error("Couldn't load the base class: " + path, line);
            return false;
        }
        // A script can be loaded and yet not be ready for instances. It is turned away before its
        // subclasses are read, as these may not be filled in yet.
        if (!script->can_instance()) {
            _set_first_error("Script isn't fully loaded (cyclic preload?): " + path, line);
            return false;
        }
        // After a path, the names are steps inside that script: for names A and B, script moves
        // from the file's class to A and then to B within A. With no names the file's own class is
        // the base.
        for (int i = 0; i < names.size(); i++) {
            const Map<StringName, Ref<VXScript>>::Element *E = script->subclasses.find(names[i]);
            if (!E || E->get().is_null()) {
                _set_first_error("Couldn't find the subclass: " + String(names[i]), line);
                return false;
            }
            script = E->get().ptr();
        }
        r_base = vxscript_type(script);
        return true;
    }

    // An extends clause has a path, names or both; with neither there is nothing to look up, and
    // names[0] below would be out of range.
    if (names.empty()) {
        _set_first_error("Parser bug: undecidable inheritance.", line);
        ERR_FAIL_V(false);
    }

    StringName base = names[0];
    // Index of the first name not used yet. The lookup of names[0] uses one, each inner class
    // stepped into in this file uses another, and the loop at the end takes what is left.
    int next = 1;
    ClassNode *p = p_class->outer_class;
    Ref<Script> held; // keeps a script loaded by name alive until the base type holds it
    if (ScriptRegistry::is_global_class(base)) {
        held = load_script(ScriptRegistry::get_global_class_path(base));
        script = as_vxscript(held);
        if (!script || !script->can_instance()) {
            _set_first_error("The class \"" + String(base) +
                                     "\" couldn't be fully loaded (script error or cyclic dependency).",
                             line);
            return false;
        }
        // Clearing p skips the search through this file, so a global class wins over a class
        // declared here under the same name. An autoload does the same below.
        p = nullptr;
    } else {
        const String autoload = _autoload_path(base);
        if (!autoload.empty()) {
            held = load_script(autoload);
            script = as_vxscript(held);
            if (!script || !script->can_instance()) {
                _set_first_error("Class '" + String(base) +
                                         "' could not be fully loaded (script error or cyclic inheritance).",
                                 line);
                return false;
            }
            p = nullptr;
        }
    }

    // Classes of this file, from the enclosing class outward: each one's inner classes, then its
    // constants.
    while (p && !script) {
        ClassNode *found = nullptr;
        for (int i = 0; i < p->subclasses.size(); i++) {
            if (p->subclasses[i]->name == base) {
                found = p->subclasses[i];
                break;
            }
        }
        if (found) {
            // Follows the bases found so far to see whether they lead back to p_class. A class
            // whose base isn't settled yet ends the walk, so a cycle shows at its last link: with
            // A extends B and B extends A, A gets B unhindered, then B finds A, walks A to B and
            // stops. A class that extends itself is caught at the first step.
            for (ClassNode *walk = found; walk;) {
                if (walk == p_class) {
                    _set_first_error("Cyclic inheritance.", line);
                    return false;
                }
                walk = walk->base_type.has_type && walk->base_type.kind == DataType::CLASS ? walk->base_type.class_type
                                                                                           : nullptr;
            }
            // More names follow, so found is just a stage on the way: the search goes on inside it
            // with the next name. For A.B, the first round finds A and the second looks for B from
            // A.
            if (next < names.size()) {
                base = names[next++];
                p = found;
                continue;
            }
            r_base.has_type = true;
            r_base.kind = DataType::CLASS;
            r_base.class_type = found;
            return true;
        }
        const Map<StringName, ClassNode::Constant>::Element *c = p->constants.find(base);
        if (c) {
            // The constant must already have been folded to a value, since the script object is
            // read straight out of the node.
            if (!c->get().expression || c->get().expression->type != Node::TYPE_CONSTANT) {
                _set_first_error("Couldn't resolve the constant \"" + String(base) + "\".", line);
                return false;
            }
            Object *value = static_cast<ConstantNode *>(c->get().expression)->value;
            script = Object::cast_to<VXScript>(value);
            if (!script) {
                _set_first_error("Constant isn't a class: " + String(base), line);
                return false;
            }
            // script is set, so the names left over are looked up in the compiled script by the
            // loop at the end and not among this file's classes.
            break;
        }
        p = p->outer_class;
    }

    if (!script) {
        // What is left to try is an engine class, and engine classes have no inner classes to step
        // into, so a dotted name can't be valid here.
        if (names.size() > 1) {
            _set_first_error("Invalid inheritance (unknown class + subclasses).", line);
            return false;
        }
        // Only engine classes among the language's globals make a base: a global value such as PI
        // or an autoload instance is no class.
        if (!ClassDB::class_exists(base) && !ClassDB::class_exists("_" + String(base))) {
            _set_first_error("Unknown class: \"" + String(base) + "\"", line);
            return false;
        }
        r_base.has_type = true;
        r_base.kind = DataType::NATIVE;
        // The name is stored as written, even when ClassDB knows the class only with a leading
        // underscore. The lookups add the underscore themselves, so both forms must keep working
        // there.
        r_base.native_type = base;
        return true;
    }

    // The rest of the names: inner classes of the script, or constants holding scripts.
    String subpath = base;
    for (int i = next; i < names.size(); i++) {
        const StringName &n = names[i];
        subpath += "." + String(n);
        // Inner classes are asked before constants, so an inner class wins over a constant of the
        // same name.
        const Map<StringName, Ref<VXScript>>::Element *E = script->subclasses.find(n);
        if (E) {
            script = E->get().ptr();
        } else if (script->constant_map.has(n)) {
            // A constant that holds no object, or an object other than a VXScript, casts to null
            // and is reported as not being a class.
            script = Object::cast_to<VXScript>(script->constant_map[n].operator Object *());
            if (!script) {
                _set_first_error("Constant isn't a class: " + subpath, line);
                return false;
            }
        } else {
            _set_first_error("Couldn't find the subclass: " + subpath, line);
            return false;
        }
    }
    if (!script) {
        _set_first_error("Couldn't determine inheritance.", line);
        return false;
    }
    r_base = vxscript_type(script);
    return true;
}

// Settles p_class and then, if asked, its inner classes from the outside in. A base that is
// already known is kept, so calling this again does no harm. A failure leaves base_type without a
// type and has_error set.
void VXScriptParser::_determine_inheritance(ClassNode *p_class, bool p_recursive) {
    if (!p_class->base_type.has_type) {
        DataType base;
        if (!_find_base_type(p_class, base)) {
            return;
        }
        p_class->base_type = base;
    }
    if (p_recursive) {
        for (int i = 0; i < p_class->subclasses.size(); i++) {
            _determine_inheritance(p_class->subclasses[i], true);
            // The recursive call returns nothing, so the error flag is the way to learn that an
            // inner class failed.
            if (has_error) {
                return;
            }
        }
    }
}

// -- Types: resolution and compatibility ----------------------------------------------------------

VXScriptParser::DataType VXScriptParser::_resolve_type(const DataType &p_source, int p_line) {
    // Types that are unknown or already settled come back unchanged, so callers can resolve the
    // same type twice. An unresolved type holds its dotted source text in native_type, and the
    // names are followed from left to right. On failure an error is recorded and the result is
    // generally an unknown type.
    if (!p_source.has_type || p_source.kind != DataType::UNRESOLVED) {
        return p_source;
    }
    // "A.B.C" gives the three names A, B and C; empty parts are dropped. After each round result
    // holds what the names so far stand for, and the next round searches inside it.
    Vector<String> names = String(p_source.native_type).split(".", false);
    DataType result;
    result.has_type = true;
    for (int k = 0; k < names.size(); k++) {
        const StringName id = names[k];
        DataType base = result;
        bool found = false;
        bool search_classes = false;
        ClassNode *p = nullptr;

        // Only the first name is looked up globally and from the current class. A later one has to
        // be found in what the name before it gave, otherwise A.B could pick up an unrelated
        // global B.
        if (k == 0) {
            if (ScriptRegistry::is_global_class(id)) {
                const String path = ScriptRegistry::get_global_class_path(id);
                // The global class is this very file. Loading it now would be a cyclic load, so
                // the type points at the head class node that is being checked.
                if (path == self_path) {
                    result = DataType();
                    result.has_type = true;
                    result.kind = DataType::CLASS;
                    result.class_type = static_cast<ClassNode *>(head);
                    continue;
                }
                bool in_load = false;
                Ref<Script> scr = load_script(path, &in_load);
                VXScript *vx = as_vxscript(scr);
                // vx is null for a script of another language, so the instance test applies to
                // this language's scripts alone. A script that is still loading is refused before
                // the null test, which would give a less helpful message.
                if (in_load || (vx && !vx->can_instance())) {
                    _set_first_error("The class \"" + String(id) +
                                             "\" couldn't be fully loaded (script error or cyclic dependency).",
                                     p_line);
                    return DataType();
                }
                if (scr.is_null()) {
                    _set_first_error("The class \"" + String(id) +
                                             "\" was found in global scope, but its script couldn't be loaded.",
                                     p_line);
                    return DataType();
                }
                result = script_value_type(scr.ptr());
                continue;
            }
            const String autoload = _autoload_path(id);
            if (!autoload.empty()) {
                bool in_load = false;
                Ref<Script> scr = load_script(autoload, &in_load);
                VXScript *vx = as_vxscript(scr);
                if (in_load || (vx && !vx->can_instance())) {
                    _set_first_error("Class '" + String(id) +
                                             "' could not be fully loaded (script error or cyclic inheritance).",
                                     p_line);
                    return DataType();
                }
                if (scr.is_null()) {
                    _set_first_error("Couldn't fully load singleton script '" + String(id) +
                                             "' (possible cyclic reference or parse error).",
                                     p_line);
                    return DataType();
                }
                result = script_value_type(scr.ptr());
                continue;
            }
            p = current_class;
            search_classes = true;
        } else if (base.kind == DataType::CLASS && base.class_type) {
            // The previous name gave a class of this file, so the search goes on from that class
            // node instead of the current class.
            p = base.class_type;
            search_classes = true;
        }

        // Classes of this file: constants, then the classes around, then the parent class nodes.
        DataType script_base = base;
        // True when the previous name gave a compiled script, whose constants are then searched
        // directly. It can also turn true below, when the walk over class nodes runs into a script
        // as base.
        bool search_scripts = !search_classes &&
                              (base.kind == DataType::SCRIPT || base.kind == DataType::VXSCRIPT);
        // One round per class on the base chain: its constants, then its own name and inner
        // classes and those of the classes around it, then on to its parent class. The walk leaves
        // as soon as the name is settled.
        while (search_classes && p && !found) {
            const Map<StringName, ClassNode::Constant>::Element *c = p->constants.find(id);
            if (c) {
                if (!c->get().expression || c->get().expression->type != Node::TYPE_CONSTANT) {
                    _set_first_error("Parser bug: unresolved constant.", p_line);
                    ERR_FAIL_V(result);
                }
                Script *scr = Object::cast_to<Script>(static_cast<ConstantNode *>(c->get().expression)->value);
                if (scr) {
                    result = script_value_type(scr);
                    found = true;
                }
                // A constant of that name hides whatever lies further up. If it holds no script,
                // found stays false and the name is reported as no valid type, even when a parent
                // has a class of that name.
                break;
            }
            for (ClassNode *q = p; q && !found; q = q->outer_class) {
                if (q->name == id) {
                    result = DataType();
                    result.has_type = true;
                    result.kind = DataType::CLASS;
                    result.class_type = q;
                    found = true;
                    break;
                }
                for (int i = 0; i < q->subclasses.size(); i++) {
                    // p itself needs no second look here, since its own name was compared in the
                    // first round of the loop over q.
                    if (q->subclasses[i] != p && q->subclasses[i]->name == id) {
                        result = DataType();
                        result.has_type = true;
                        result.kind = DataType::CLASS;
                        result.class_type = q->subclasses[i];
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                break;
            }
            if (p->base_type.has_type && p->base_type.kind == DataType::CLASS) {
                p = p->base_type.class_type;
            } else {
                // The parent isn't a class node of this file. If it is a script, its constants are
                // searched next; an engine class has no types to offer, so the name then stays
                // unfound.
                script_base = p->base_type;
                search_scripts = script_base.has_type &&
                                 (script_base.kind == DataType::SCRIPT || script_base.kind == DataType::VXSCRIPT);
                break;
            }
        }

        // Scripts: each one's constants, up its base chain.
        if (!found && search_scripts) {
            Ref<Script> scr = script_base.script_type;
            ERR_FAIL_COND_V(scr.is_null(), result);
            for (; scr.is_valid(); scr = scr->get_base_script()) {
                Map<StringName, Variant> constants;
                scr->fill_constant_map(constants);
                const Map<StringName, Variant>::Element *E = constants.find(id);
                if (E) {
                    Script *value = Object::cast_to<Script>(E->get().operator Object *());
                    if (value) {
                        result = script_value_type(value);
                        found = true;
                    }
                    // As with class nodes, the nearest constant of that name decides, and a base
                    // script further up isn't asked even if this one holds no script.
                    break;
                }
            }
        }

        if (!found) {
            _set_first_error("The identifier \"" + String(id) +
                                     "\" isn't a valid type (not a script or class), or couldn't be found on base \"" +
                                     (k == 0 ? String("self") : result.to_string()) + "\".",
                             p_line);
            return DataType();
        }
    }
    return result;
}

// Tells whether a value of type p_expression may be stored where p_container is declared. The test
// has a direction: Node takes a Sprite, but Sprite doesn't take a Node. Callers that accept a
// check at run time ask both ways. If either type is unknown the answer is true, so untyped code
// passes.
bool VXScriptParser::_is_type_compatible(const DataType &p_container, const DataType &p_expression,
                                         bool p_allow_implicit_conversion) const {
    if (!p_container.has_type || !p_expression.has_type) {
        return true;
    }
    // Both types must have gone through _resolve_type first; an unresolved one prints an engine
    // error and counts as incompatible.
    ERR_FAIL_COND_V(p_container.kind == DataType::UNRESOLVED, false);
    ERR_FAIL_COND_V(p_expression.kind == DataType::UNRESOLVED, false);

    if (p_container.kind == DataType::BUILTIN && p_expression.kind == DataType::BUILTIN) {
        if (p_container.builtin_type == p_expression.builtin_type) {
            return true;
        }
        // Without conversion only equal builtin types fit, so an INT doesn't fit a REAL. Callers
        // that can convert ask again with the flag set.
        if (!p_allow_implicit_conversion) {
            return false;
        }
        if (p_container.builtin_type == Variant::NIL) {
            return true;
        }
        // Among the builtin containers other than NIL, null fits OBJECT alone: an INT variable,
        // for example, can't be null.
        if (p_expression.builtin_type == Variant::NIL) {
            return p_container.builtin_type == Variant::OBJECT;
        }
        return Variant::can_convert_strict(p_expression.builtin_type, p_container.builtin_type);
    }
    if (p_container.kind == DataType::BUILTIN) {
        return p_container.builtin_type == Variant::OBJECT;
    }
    // Null is the one builtin value an engine class, script or class type takes. A value typed as
    // plain OBJECT is refused here, but the opposite question is answered with true just above, so
    // callers that ask both ways let it through.
    if (p_expression.kind == DataType::BUILTIN) {
        return p_expression.builtin_type == Variant::NIL;
    }

    // The value as an engine class, a script and a class node of this file.
    StringName native;
    Script *script = nullptr;
    ClassNode *klass = nullptr;
    switch (p_expression.kind) {
        case DataType::NATIVE:
            // An engine class value has no script the analyzer knows of, so it can't be shown to
            // fit a script or class type.
            if (p_container.kind != DataType::NATIVE) {
                return false;
            }
            // When the class itself is the value, as opposed to an instance of it, the object in
            // hand is a VXScriptNativeClass, and that is the class to compare with.
            native = p_expression.is_meta_type ? StringName("VXScriptNativeClass") : p_expression.native_type;
            break;
        case DataType::SCRIPT:
        case DataType::VXSCRIPT:
            // A compiled script isn't accepted for a class node of this file; the two are separate
            // objects that can't be compared.
            if (p_container.kind == DataType::CLASS) {
                return false;
            }
            if (p_expression.is_meta_type) {
                // The script itself is the value, so what counts is the resource class of the
                // script object and not the class its instances are built on.
                native = p_expression.script_type.is_valid() ? StringName(p_expression.script_type->get_class_name())
                                                             : StringName();
            } else {
                script = p_expression.script_type.ptr();
                native = script ? script->get_instance_base_type() : p_expression.native_type;
            }
            break;
        case DataType::CLASS:
            if (p_expression.is_meta_type) {
                native = "VXScript";
            } else {
                klass = p_expression.class_type;
                ClassNode *c = klass;
                // Climbs the class nodes to the last one whose base lies outside this file. That
                // base gives the engine class and, if it is a script, the script chain to compare
                // with. For C extends B extends Node, the walk stops at B and native becomes Node.
                while (c && c->base_type.kind == DataType::CLASS) {
                    c = c->base_type.class_type;
                }
                if (c) {
                    native = c->base_type.native_type;
                    script = c->base_type.script_type.ptr();
                }
            }
            break;
        default:
            break;
    }
    // Some engine classes are registered with a leading underscore; the name must be in ClassDB's
    // form before the inheritance tests below can use it.
    if (!ClassDB::class_exists(native)) {
        native = "_" + String(native);
    }

    switch (p_container.kind) {
        case DataType::NATIVE: {
            // The container wants a class as its value and not an instance, so the value must be a
            // native class object.
            if (p_container.is_meta_type) {
                return ClassDB::is_parent_class(native, "VXScriptNativeClass");
            }
            StringName target = p_container.native_type;
            if (!ClassDB::class_exists(target)) {
                target = "_" + String(target);
            }
            return native == target || ClassDB::is_parent_class(native, target);
        }
        case DataType::SCRIPT:
        case DataType::VXSCRIPT: {
            if (p_container.is_meta_type) {
                return ClassDB::is_parent_class(native, "VXScript");
            }
            // Class nodes and compiled scripts are different objects even for the same source, so
            // the path is what links them. The test for an empty path is needed because two
            // scripts without a path would otherwise count as the same file.
            if (klass == head && p_container.script_type.is_valid() && p_container.script_type->get_path() == self_path &&
                !self_path.empty()) {
                return true; // this very file, typed by its global name from outside
            }
            // Climbs from the value's script through its bases and compares references; a value
            // without a script skips the loop and doesn't fit.
            for (Ref<Script> s = script ? Ref<Script>(script) : Ref<Script>(); s.is_valid(); s = s->get_base_script()) {
                if (s == p_container.script_type) {
                    return true;
                }
            }
            return false;
        }
        case DataType::CLASS: {
            if (p_container.is_meta_type) {
                return ClassDB::is_parent_class(native, "VXScript");
            }
            if (p_container.class_type == head && script && script->get_path() == self_path && !self_path.empty()) {
                return true;
            }
            // Compares class nodes by address from the value's class upward. A meta value has no
            // klass here, so it ends with false.
            for (ClassNode *c = klass; c;) {
                if (c == p_container.class_type) {
                    return true;
                }
                c = c->base_type.kind == DataType::CLASS ? c->base_type.class_type : nullptr;
            }
            return false;
        }
        default:
            return false;
    }
}

// Translates a type stored in a compiled script, such as that of a member slot or a return value,
// into the parser's form. The kinds belong to two separate enums, so they are mapped one by one; a
// new kind needs a case here.
VXScriptParser::DataType VXScriptParser::_type_from_vxtype(const VXScriptDataType &p_type) {
    DataType result;
    if (!p_type.has_type) {
        return result;
    }
    result.has_type = true;
    result.builtin_type = p_type.builtin_type;
    result.native_type = p_type.native_type;
    if (p_type.script_type) {
        result.script_type = Ref<Script>(p_type.script_type);
    }
    switch (p_type.kind) {
        case VXScriptDataType::BUILTIN:
            result.kind = DataType::BUILTIN;
            break;
        case VXScriptDataType::NATIVE:
            result.kind = DataType::NATIVE;
            break;
        case VXScriptDataType::SCRIPT:
            result.kind = DataType::SCRIPT;
            break;
        case VXScriptDataType::VXSCRIPT:
            result.kind = DataType::VXSCRIPT;
            break;
        // Prints an engine error but still returns. The kind is left UNRESOLVED, which
        // _is_type_compatible refuses with an error of its own.
        case VXScriptDataType::UNINITIALIZED:
            ERR_PRINT("Uninitialized datatype. Please report a bug.");
            result.kind = DataType::UNRESOLVED;
            break;
    }
    return result;
}

// Reads a type from the engine's reflection data. A property of type NIL has two readings: with
// p_nil_is_variant or the usage flag it can be anything, so the result is unknown; otherwise it is
// a known builtin type, as for a function that returns nothing. Parameters are read the first way,
// return values mostly the second, where the usage flag still marks those that can be anything.
VXScriptParser::DataType VXScriptParser::_type_from_property(const PropertyInfo &p_property, bool p_nil_is_variant) {
    DataType result;
    result.has_type = true;
    if (p_property.type == Variant::NIL) {
        if (p_nil_is_variant || (p_property.usage & PROPERTY_USAGE_NIL_IS_VARIANT)) {
            return DataType();
        }
        result.kind = DataType::BUILTIN;
        return result;
    }
    if (p_property.type == Variant::OBJECT) {
        result.kind = DataType::NATIVE;
        result.builtin_type = Variant::OBJECT;
        // An object property without a class name can hold any object, so it falls back to the
        // root class.
        result.native_type = p_property.class_name == StringName() ? StringName("Object") : p_property.class_name;
        return result;
    }
    result.kind = DataType::BUILTIN;
    result.builtin_type = p_property.type;
    return result;
}

// -- Types: expressions ---------------------------------------------------------------------------

static Variant::Operator variant_operator_for(ON::Operator p_op) {
    // A compound assignment is typed as its plain operator, so a += b is checked as a + b. Other
    // operators go through the parser's own table; OP_MAX comes back for one that has no Variant
    // counterpart.
    switch (p_op) {
        case ON::OP_ASSIGN_ADD: return Variant::OP_ADD;
        case ON::OP_ASSIGN_SUBTRACT: return Variant::OP_SUBTRACT;
        case ON::OP_ASSIGN_MULTIPLY: return Variant::OP_MULTIPLY;
        case ON::OP_ASSIGN_DIVIDE: return Variant::OP_DIVIDE;
        case ON::OP_ASSIGN_MODULE: return Variant::OP_MODULE;
        case ON::OP_ASSIGN_SHIFT_LEFT: return Variant::OP_SHIFT_LEFT;
        case ON::OP_ASSIGN_SHIFT_RIGHT: return Variant::OP_SHIFT_RIGHT;
        case ON::OP_ASSIGN_BIT_AND: return Variant::OP_BIT_AND;
        case ON::OP_ASSIGN_BIT_OR: return Variant::OP_BIT_OR;
        case ON::OP_ASSIGN_BIT_XOR: return Variant::OP_BIT_XOR;
        default: {
            Variant::Operator vop;
            bool unary;
            return variant_operator_of(p_op, vop, unary) ? vop : Variant::OP_MAX;
        }
    }
}

// Finds the type of an operation by carrying it out: each operand type is turned into a sample
// value, the operator is run on the samples, and the type of the outcome is the answer. For INT +
// REAL the samples become 1 and 1.0, their sum is 2.0, so the type is REAL. r_valid is false when
// the operator doesn't accept these types.
VXScriptParser::DataType VXScriptParser::_evaluate_operation_type(Variant::Operator p_op, const DataType &p_a,
                                                                  const DataType &p_b, bool &r_valid) const {
    r_valid = true;
    // With an unknown operand nothing can be said, and r_valid stays true, so callers don't report
    // an error.
    if (!p_a.has_type || !p_b.has_type) {
        return DataType();
    }
    Variant samples[2];
    const DataType *types[2] = {&p_a, &p_b};
    for (int i = 0; i < 2; i++) {
        const DataType &t = *types[i];
        if (t.kind == DataType::BUILTIN && t.builtin_type != Variant::OBJECT) {
            Variant::CallError ce;
            samples[i] = Variant::construct(t.builtin_type, nullptr, 0, ce);
            if (ce.error != Variant::CallError::CALL_OK) {
                r_valid = false;
                return DataType();
            }
        } else {
            Ref<Reference> sample;
            sample.instance();
            samples[i] = Variant(sample.ptr()); // a Reference is held counted by the Variant
        }
    }
    // A newly built number is 0, and dividing by it would make a perfectly good operation look
    // invalid. Adding 1 gives 1 / 1 instead of 0 / 0, and the same for the remainder.
    for (int i = 0; i < 2; i++) {
        if (samples[i].get_type() == Variant::INT || samples[i].get_type() == Variant::REAL) {
            bool valid;
            Variant one;
            Variant::evaluate(Variant::OP_ADD, samples[i], 1, one, valid);
            samples[i] = one;
        }
    }
    // On strings the remainder operator formats, and it fails when placeholders and arguments
    // don't match in number. "%s" takes the single sample on the right. An ARRAY on the right
    // lists the arguments, and its sample is empty, so there the empty string without placeholders
    // is the one that works.
    if (p_a.kind == DataType::BUILTIN && p_a.builtin_type == Variant::STRING &&
        !(p_b.kind == DataType::BUILTIN && p_b.builtin_type == Variant::ARRAY)) {
        samples[0] = "%s";
    }
    Variant result;
    Variant::evaluate(p_op, samples[0], samples[1], result, r_valid);
    if (!r_valid) {
        return DataType();
    }
    return _type_from_variant(result);
}

static VXScriptParser::DataType builtin_type_of(Variant::Type p_type) {
    VXScriptParser::DataType t;
    t.has_type = true;
    t.kind = VXScriptParser::DataType::BUILTIN;
    t.builtin_type = p_type;
    return t;
}

// Operators whose type reduction begins with their first operand (and reduces nothing before it):
// a chain of them is typed from its deepest link upward in a loop (see _reduce_node_type).
static bool is_typed_chain_link(const VXScriptParser::Node *p_node) {
    if (p_node->type != VXScriptParser::Node::TYPE_OPERATOR) {
        return false;
    }
    const ON *op = static_cast<const ON *>(p_node);
    // The chain loop reads arguments[0] of each link without a test of its own, so an operator
    // without arguments must be ruled out here.
    if (op->arguments.empty()) {
        return false;
    }
    switch (op->op) {
        case ON::OP_CALL: // the arguments first, then the callee
        case ON::OP_PARENT_CALL:
        case ON::OP_YIELD:
        case ON::OP_TERNARY_IF: // the values first, then the condition
        case ON::OP_TERNARY_ELSE:
            return false;
        default:
            // _reduce_operator_type rejects assignments before it looks at their operands, so a
            // typed first operand would not be asked for.
            return !is_assignment(op->op) && op->op != ON::OP_INIT_ASSIGN;
    }
}

// Gives the type of an expression and stores it in the node, so a later request for a known type
// costs nothing. Besides returning types it rewrites nodes: a constant string index becomes a
// named index and cast types are resolved. After an error the result is unknown and nothing is
// stored in this node.
VXScriptParser::DataType VXScriptParser::_reduce_node_type(Node *p_node) {
    // The hand-over is needed for links of unknown type. The stored type below answers only when
    // it is known, so an untyped link would be walked again, with its whole chain, each time a
    // parent asks.
    if (p_node == typed_link) {
        // The deeper link of a chain, typed by the chain loop just before its parent asks.
        typed_link = nullptr;
        return typed_link_type;
    }
    const DataType *stored = p_node->get_datatype_ptr();
    if (stored && stored->has_type) {
        return *stored;
    }
    NestingScope nesting(this);
    if (!nesting.ok) {
        return DataType();
    }

    // A long chain (a + b + c ..., - - a, a.b.c ...) is no nesting: its links are typed from the
    // deepest upward, each as the recursion would, so that only their other operands recurse.
    if (is_typed_chain_link(p_node)) {
        // type_chain is shared by nested calls. Each call works above the size it found on entry
        // and cuts the list back to it afterwards, so the entries of the callers stay untouched.
        const uint32_t base = type_chain.size();
        // Collects the first operands downward. Comparing with typed_link stops the calls made
        // from the loop below: their first operand is the link just typed, so they don't collect
        // the same chain again.
        for (Node *link = static_cast<OperatorNode *>(p_node)->arguments[0];
             link != typed_link && is_typed_chain_link(link); link = static_cast<OperatorNode *>(link)->arguments[0]) {
            const DataType *link_type = link->get_datatype_ptr();
            // This link can answer from its own node, so there is no need to go deeper.
            if (link_type && link_type->has_type) {
                break;
            }
            type_chain.push_back(static_cast<OperatorNode *>(link));
        }
        if (type_chain.size() > base) {
            DataType link_result;
            // Goes from the deepest link up and hands each result to the next one. For ((a + b) +
            // c) + d, the list holds the node adding c and then the one adding b; the second is
            // typed first, and its type is offered while the first is typed. Entries are reached
            // by index because nested calls may grow the list and move it.
            for (uint32_t k = type_chain.size(); k-- > base;) {
                typed_link = k + 1 < type_chain.size() ? type_chain[k + 1] : nullptr;
                typed_link_type = link_result;
                link_result = _reduce_node_type(type_chain[k]);
            }
            // The topmost collected link is the first operand of p_node, so it is offered to the
            // switch below in the same way.
            typed_link = type_chain[base];
            typed_link_type = link_result;
            type_chain.resize(base);
        }
    }

    DataType result;
    switch (p_node->type) {
        case Node::TYPE_IDENTIFIER: {
            IdentifierNode *id = static_cast<IdentifierNode *>(p_node);
            // The parser has tied this name to a local variable, so members and arguments aren't
            // searched. The type is the one the variable has now, which is why declarations must
            // be checked before the code that uses them.
            if (id->declaring_block) {
                const Map<StringName, LocalVarNode *>::Element *e = id->declaring_block->variables.find(id->name);
                if (e) {
                    result = e->get()->datatype;
                }
                break;
            }
            // Made by _transform_match_statement for the matched value. It gets here only when
            // that value has no known type; without this stop, the lookup by name would report an
            // undeclared identifier.
            if (id->name == StringName("#match_value")) {
                break;
            }
            bool is_argument = false;
            // Arguments come before members and globals, so an argument hides a member of the same
            // name.
            if (current_function) {
                for (int i = 0; i < current_function->arguments.size(); i++) {
                    if (current_function->arguments[i] == id->name) {
                        result = current_function->argument_types[i];
                        is_argument = true;
                        break;
                    }
                }
            }
            if (!is_argument) {
                result = _find_identifier_type(nullptr, id->name, id->line, false);
            }
        } break;
        case Node::TYPE_TYPE:
            result = builtin_type_of(static_cast<TypeNode *>(p_node)->value_type);
            result.is_meta_type = true;
            break;
        case Node::TYPE_CONSTANT:
            result = _type_from_variant(static_cast<ConstantNode *>(p_node)->value);
            break;
        case Node::TYPE_ARRAY:
            result = builtin_type_of(Variant::ARRAY);
            break;
        case Node::TYPE_DICTIONARY:
            result = builtin_type_of(Variant::DICTIONARY);
            break;
        case Node::TYPE_SELF:
            result.has_type = true;
            // Marks self as something that can't be assigned to; the block check refuses a
            // constant on the left side.
            result.is_constant = true;
            result.kind = DataType::CLASS;
            result.class_type = current_class;
            break;
        case Node::TYPE_OPERATOR:
            result = _reduce_operator_type(static_cast<OperatorNode *>(p_node));
            break;
        case Node::TYPE_CAST: {
            CastNode *cn = static_cast<CastNode *>(p_node);
            DataType source = _reduce_node_type(cn->source);
            cn->cast_type = _resolve_type(cn->cast_type, cn->line);
            if (source.has_type && cn->cast_type.has_type) {
                bool possible;
                bool target_builtin = cn->cast_type.kind == DataType::BUILTIN;
                bool source_builtin = source.kind == DataType::BUILTIN;
                if (target_builtin && source_builtin) {
                    possible = Variant::can_convert(source.builtin_type, cn->cast_type.builtin_type);
                } else if (!target_builtin && !source_builtin) {
                    // For objects a cast may go either way: up to a base, or down to a derived
                    // class, which can't be decided before run time. It is refused only when
                    // neither class can hold the other.
                    possible = _is_type_compatible(cn->cast_type, source) || _is_type_compatible(source, cn->cast_type);
                } else {
                    // A builtin value can't become an object by a cast, nor an object a builtin
                    // value.
                    possible = false;
                }
                if (!possible) {
                    if (!has_error) {
                        _set_error("Invalid cast. Cannot convert from \"" + source.to_string() + "\" to \"" +
                                       cn->cast_type.to_string() + "\".",
                                   cn->line);
                    }
                    return DataType();
                }
            }
            result = cn->cast_type;
        } break;
        default:
            break;
    }
    // Clearing it here keeps the leftover from being taken for the answer to a later, unrelated
    // request.
    typed_link = nullptr; // not asked for when the node stopped early
    if (has_error) {
        return DataType();
    }
    // Types are resolved before they are stored, so the compatibility tests don't meet an
    // unresolved type that came out of a node.
    result = _resolve_type(result, p_node->line);
    p_node->set_datatype(result);
    return result;
}

// Types base[index]. A known index type is first checked against the base; a constant index into a
// type of fixed parts is then looked up on a sample value; in the remaining cases the element type
// follows from the base type. An unknown base gives an unknown result without an error.
VXScriptParser::DataType VXScriptParser::_reduce_index_type(OperatorNode *p_op) {
    Node *index_node = p_op->arguments[1];
    DataType base = _reduce_node_type(p_op->arguments[0]);
    DataType index = _reduce_node_type(index_node);
    if (has_error || !base.has_type) {
        return DataType();
    }
    String base_text = base.to_string();
    DataType result;
    if (index.has_type) {
        if (base.kind != DataType::BUILTIN) {
            // An object is indexed by property name. The name isn't known until run time here, so
            // the result has no type.
            if (index.kind == DataType::BUILTIN && index.builtin_type == Variant::STRING) {
                return DataType();
            }
            _set_error("Only strings can be used as an index in the base type \"" + base_text + "\".", p_op->line);
            return DataType();
        }
        // Starts as true for the bases without a case below, among them DICTIONARY, which takes
        // any key.
        bool accepted = true;
        if (index.kind == DataType::BUILTIN) {
            Variant::Type it = index.builtin_type;
            bool number = it == Variant::INT || it == Variant::REAL;
            switch (base.builtin_type) {
                case Variant::STRING:
                case Variant::ARRAY:
                case Variant::POOL_BYTE_ARRAY:
                case Variant::POOL_INT_ARRAY:
                case Variant::POOL_REAL_ARRAY:
                case Variant::POOL_STRING_ARRAY:
                case Variant::POOL_VECTOR2_ARRAY:
                case Variant::POOL_VECTOR3_ARRAY:
                case Variant::POOL_COLOR_ARRAY:
                    accepted = number;
                    break;
                case Variant::VECTOR2:
                case Variant::VECTOR3:
                case Variant::TRANSFORM2D:
                case Variant::BASIS:
                case Variant::TRANSFORM:
                    accepted = number || it == Variant::STRING;
                    break;
                case Variant::RECT2:
                case Variant::PLANE:
                case Variant::QUAT:
                case Variant::AABB:
                case Variant::OBJECT:
                    accepted = it == Variant::STRING;
                    break;
                case Variant::COLOR:
                    accepted = it == Variant::INT || it == Variant::STRING;
                    break;
                default:
                    break;
            }
        } else {
            // An index that is an object makes sense only as a dictionary key.
            accepted = base.builtin_type == Variant::DICTIONARY;
        }
        if (!accepted) {
            _set_error("Invalid index type (" + index.to_string() + ") for base \"" + base_text + "\".", p_op->line);
            return DataType();
        }
        Variant::Type bt = base.builtin_type;
        // The comparison relies on the order of Variant::Type, where ARRAY is followed by the pool
        // arrays. These types, strings and dictionaries are left out of the lookup on a sample: a
        // newly built one is empty, so every index would look invalid.
        bool container = bt == Variant::STRING || bt == Variant::DICTIONARY || bt >= Variant::ARRAY;
        if (index_node->type == Node::TYPE_CONSTANT && !container) {
            Variant::CallError ce;
            Variant sample = Variant::construct(bt, nullptr, 0, ce);
            bool valid = false;
            // Reading from a default value shows both whether the part exists and what type it
            // has. For a VECTOR2, index 0 gives a REAL, while index 5 isn't valid and is reported.
            Variant element = sample.get(static_cast<ConstantNode *>(index_node)->value, &valid);
            if (!valid) {
                _set_error("Can't get index \"" + String(static_cast<ConstantNode *>(index_node)->value) + "\" on base \"" +
                               base_text + "\".",
                           p_op->line);
                return DataType();
            }
            result = _type_from_variant(element);
            // The sample's type may come marked as constant. An element can be assigned to, so the
            // mark has to go or the block check would refuse v[0] = 1.
            result.is_constant = false;
        }
    }
    // Taken for an index known only at run time and for containers. Where the elements share one
    // type, that type is the answer; other indexable types give an unknown result, and the group
    // at the end has nothing to index.
    if (!result.has_type) {
        switch (base.builtin_type) {
            case Variant::STRING:
            case Variant::POOL_STRING_ARRAY:
                return builtin_type_of(Variant::STRING);
            case Variant::VECTOR2:
            case Variant::VECTOR3:
            case Variant::QUAT:
            case Variant::POOL_REAL_ARRAY:
                return builtin_type_of(Variant::REAL);
            case Variant::RECT2:
            case Variant::TRANSFORM2D:
            case Variant::POOL_VECTOR2_ARRAY:
                return builtin_type_of(Variant::VECTOR2);
            case Variant::AABB:
            case Variant::BASIS:
            case Variant::POOL_VECTOR3_ARRAY:
                return builtin_type_of(Variant::VECTOR3);
            case Variant::POOL_BYTE_ARRAY:
            case Variant::POOL_INT_ARRAY:
                return builtin_type_of(Variant::INT);
            case Variant::POOL_COLOR_ARRAY:
                return builtin_type_of(Variant::COLOR);
            case Variant::NIL:
            case Variant::BOOL:
            case Variant::INT:
            case Variant::REAL:
            case Variant::NODE_PATH:
            case Variant::_RID:
                _set_error("Can't index on a value of type \"" + base_text + "\".", p_op->line);
                return DataType();
            default:
                return DataType();
        }
    }
    return result;
}

// Types one operator and checks its operands. Operators that is_typed_chain_link accepts must
// reduce their first operand before anything else: the chain loop leaves that operand's type in
// typed_link, and reducing another node first would clear it. A new case that works in another
// order has to be excluded there.
VXScriptParser::DataType VXScriptParser::_reduce_operator_type(OperatorNode *p_op) {
    switch (p_op->op) {
        case ON::OP_CALL:
        case ON::OP_PARENT_CALL:
            return _reduce_function_call_type(p_op);
        case ON::OP_YIELD: {
            // With two arguments these are an object and a signal name. Null passes as the object,
            // and unknown types aren't checked. The result has no type, since it isn't known
            // before the function is resumed.
            if (p_op->arguments.size() == 2) {
                DataType object = _reduce_node_type(p_op->arguments[0]);
                DataType signal = _reduce_node_type(p_op->arguments[1]);
                if (has_error) {
                    return DataType();
                }
                if (object.has_type && object.kind == DataType::BUILTIN && object.builtin_type != Variant::NIL &&
                    object.builtin_type != Variant::OBJECT) {
                    _set_error("The first argument of \"yield()\" must be an object.", p_op->line);
                } else if (signal.has_type &&
                           (signal.kind != DataType::BUILTIN || signal.builtin_type != Variant::STRING)) {
                    _set_error("The second argument of \"yield()\" must be a string.", p_op->line);
                }
            }
            return DataType();
        }
        case ON::OP_IS:
        case ON::OP_IS_BUILTIN: {
            if (p_op->arguments.size() != 2) {
                _set_error("Parser bug: binary operation without 2 arguments.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            DataType value = _reduce_node_type(p_op->arguments[0]);
            DataType type = _reduce_node_type(p_op->arguments[1]);
            if (has_error) {
                return DataType();
            }
            if (type.has_type) {
                // The right side must be a class, or a value whose engine class is Script or
                // derives from it, which names its class only at run time.
                if (!type.is_meta_type &&
                    !(type.kind == DataType::NATIVE && (type.native_type == StringName("Script") ||
                                                        ClassDB::is_parent_class(type.native_type, "Script")))) {
                    _set_error("Invalid \"is\" test: the right operand isn't a type (neither a native type nor a script).",
                               p_op->line);
                    return DataType();
                }
                // From here on the type stands for an instance, which is what the left value has
                // to be compared with.
                type.is_meta_type = false;
                // An error is raised only when the test can't succeed. For a Node tested against
                // Sprite the second question is true, so it stays a run-time test; an INT against
                // Sprite fails both.
                if (!_is_type_compatible(type, value) && !_is_type_compatible(value, type)) {
                    if (p_op->op == ON::OP_IS) {
                        _set_error("A value of type \"" + value.to_string() + "\" will never be an instance of \"" +
                                       type.to_string() + "\".",
                                   p_op->line);
                    } else {
                        _set_error("A value of type \"" + value.to_string() + "\" will never be of type \"" +
                                       type.to_string() + "\".",
                                   p_op->line);
                    }
                    return DataType();
                }
            }
            DataType result = builtin_type_of(Variant::BOOL);
            result.is_constant = true;
            return result;
        }
        case ON::OP_INDEX: {
            Node *index = p_op->arguments[1];
            // a["b"] means the same as a.b when the text is known, so the node is rewritten for
            // good and typed again as a named index. Nothing has been reduced yet, so the type
            // offered in typed_link is still there for the second call.
            if (index->type == Node::TYPE_CONSTANT &&
                static_cast<ConstantNode *>(index)->value.get_type() == Variant::STRING) {
                IdentifierNode *id = alloc_node<IdentifierNode>();
                id->name = String(static_cast<ConstantNode *>(index)->value);
                id->datatype = static_cast<ConstantNode *>(index)->datatype;
                p_op->arguments.write[1] = id;
                p_op->op = ON::OP_INDEX_NAMED;
                return _reduce_operator_type(p_op);
            }
            return _reduce_index_type(p_op);
        }
        case ON::OP_INDEX_NAMED: {
            if (p_op->arguments.size() != 2) {
                _set_error("Parser bug: named index with invalid arguments.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            if (p_op->arguments[1]->type != Node::TYPE_IDENTIFIER) {
                _set_error("Parser bug: named index without identifier argument.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            DataType base = _reduce_node_type(p_op->arguments[0]);
            const StringName &member = static_cast<IdentifierNode *>(p_op->arguments[1])->name;
            DataType result;
            if (base.has_type) {
                if (base.kind == DataType::BUILTIN) {
                    // A dictionary can hold any key and null tells nothing about its members, so
                    // neither is checked and the result stays unknown.
                    if (base.builtin_type != Variant::NIL && base.builtin_type != Variant::DICTIONARY) {
                        Variant::CallError ce;
                        Variant sample = Variant::construct(base.builtin_type, nullptr, 0, ce);
                        bool valid = false;
                        // A default value of the base type shows whether the member exists and
                        // what it holds: x on a VECTOR2 gives REAL, while an unknown name is an
                        // error, as builtin types have fixed members.
                        Variant value = sample.get(String(member), &valid);
                        if (!valid) {
                            if (!has_error) {
                                _set_error("Can't get index \"" + String(member) + "\" on base \"" + base.to_string() +
                                               "\".",
                                           p_op->line);
                            }
                        } else {
                            result = _type_from_variant(value);
                            result.is_constant = false;
                        }
                    }
                } else {
                    // On an object a name that isn't found just gives an unknown type, because its
                    // script may add members that aren't visible here.
                    result = _find_identifier_type(&base, member, p_op->line, true);
                }
            }
            return has_error ? DataType() : result;
        }
        case ON::OP_NEGATE:
        case ON::OP_POSITIVE:
        case ON::OP_NOT:
        case ON::OP_BIT_NEGATE: {
            DataType operand = _reduce_node_type(p_op->arguments[0]);
            if (has_error || !operand.has_type) {
                return DataType();
            }
            Variant::Operator vop = variant_operator_for(p_op->op);
            bool valid;
            // The helper works on two typed operands, so the single operand of a unary operator is
            // passed for both.
            DataType result = _evaluate_operation_type(vop, operand, operand, valid);
            if (!valid) {
                _set_error("Invalid operand type (\"" + operand.to_string() + "\") to unary operator \"" +
                               Variant::get_operator_name(vop) + "\".",
                           p_op->line, p_op->column);
                return DataType();
            }
            return result;
        }
        case ON::OP_IN:
        case ON::OP_EQUAL:
        case ON::OP_NOT_EQUAL:
        case ON::OP_LESS:
        case ON::OP_LESS_EQUAL:
        case ON::OP_GREATER:
        case ON::OP_GREATER_EQUAL:
        case ON::OP_AND:
        case ON::OP_OR:
        case ON::OP_ADD:
        case ON::OP_SUBTRACT:
        case ON::OP_MULTIPLY:
        case ON::OP_DIVIDE:
        case ON::OP_MODULE:
        case ON::OP_SHIFT_LEFT:
        case ON::OP_SHIFT_RIGHT:
        case ON::OP_BIT_AND:
        case ON::OP_BIT_OR:
        case ON::OP_BIT_XOR: {
            if (p_op->arguments.size() != 2) {
                _set_error("Parser bug: binary operation without 2 arguments.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            DataType left = _reduce_node_type(p_op->arguments[0]);
            DataType right = _reduce_node_type(p_op->arguments[1]);
            // One unknown operand is enough to leave the operation to run time. Both sides have
            // been reduced by then, so errors inside them have been found.
            if (has_error || !left.has_type || !right.has_type) {
                return DataType();
            }
            Variant::Operator vop = variant_operator_for(p_op->op);
            bool valid;
            DataType result = _evaluate_operation_type(vop, left, right, valid);
            if (!valid) {
                _set_error("Invalid operand types (\"" + left.to_string() + "\" and \"" + right.to_string() +
                               "\") to operator \"" + Variant::get_operator_name(vop) + "\".",
                           p_op->line, p_op->column);
                return DataType();
            }
            return result;
        }
        case ON::OP_TERNARY_IF: {
            if (p_op->arguments.size() != 3) {
                _set_error("Parser bug: ternary operation without 3 arguments.");
                ERR_FAIL_V(DataType());
            }
            // The arguments are stored as condition, value if true, value if false. The values are
            // typed before the condition, the order on which is_typed_chain_link bases its
            // exclusion of this operator.
            DataType if_true = _reduce_node_type(p_op->arguments[1]);
            DataType if_false = _reduce_node_type(p_op->arguments[2]);
            _reduce_node_type(p_op->arguments[0]);
            if (has_error) {
                return DataType();
            }
            if (!if_true.has_type || !if_false.has_type) {
                return if_true;
            }
            if (if_true.kind == if_false.kind && if_true.kind != DataType::UNRESOLVED && if_true == if_false) {
                return if_true;
            }
            // The type that can hold both values wins. With a Sprite and a Node the first question
            // is false and the second true, so the result is Node. If neither holds the other, the
            // result has no type.
            if (_is_type_compatible(if_true, if_false)) {
                return if_true;
            }
            if (_is_type_compatible(if_false, if_true)) {
                return if_false;
            }
            return DataType();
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
            // Assignments are statements and are checked by _check_block_types; one found inside
            // an expression is an error.
            _set_error("Assignment inside an expression isn't allowed (parser bug?).", p_op->line);
            return DataType();
        default:
            _set_error("Parser bug: unhandled operation.", p_op->line);
            ERR_FAIL_V(DataType());
    }
}

// Looks up a name, either on a given base or, with p_base_type null, as a bare name in the current
// class. A bare name is tried as a member along the base chain, an engine class, an enclosing
// class or its constants and inner classes, a global class, a language global and an autoload, in
// that order. The first hit wins, and a bare name found nowhere is an error.
VXScriptParser::DataType VXScriptParser::_find_identifier_type(const DataType *p_base_type,
                                                               const StringName &p_identifier, int p_line,
                                                               bool p_is_indexing) {
    if (p_base_type && !p_base_type->has_type) {
        return DataType();
    }
    DataType base;
    if (p_base_type) {
        base = *p_base_type;
    } else {
        base.has_type = true;
        base.is_constant = true;
        base.kind = DataType::CLASS;
        base.class_type = current_class;
    }

    DataType member_type;
    bool is_constant = false;
    if (_get_member_type(base, p_identifier, member_type, &is_constant)) {
        // A static function runs without an instance, so just the constants of the class can be
        // reached. _get_member_type sets is_constant for those.
        if (!p_base_type && current_function && current_function->is_static && !is_constant) {
            _set_error("Can't access member variable (\"" + String(p_identifier) + "\") from a static function.", p_line);
            return DataType();
        }
        return member_type;
    }
    // A name on a base isn't searched among globals, and its absence isn't an error here; the
    // caller gets an unknown type and the access is left to run time.
    if (p_base_type || p_is_indexing) {
        return DataType();
    }

    String name = p_identifier;
    if (ClassDB::class_exists(p_identifier) || ClassDB::class_exists("_" + name)) {
        DataType result;
        result.has_type = true;
        result.is_constant = true;
        // The name of an engine singleton stands for the one object and not for its class, so its
        // methods and properties can be used directly. The underscore form covers singletons
        // registered that way.
        result.is_meta_type = !(Engine::get_singleton() && (Engine::get_singleton()->has_singleton(p_identifier) ||
                                                          Engine::get_singleton()->has_singleton("_" + name)));
        result.kind = DataType::NATIVE;
        result.native_type = p_identifier;
        return result;
    }

    // Goes outward from the current class, so the nearest declaration hides one further out. Names
    // of the classes, their constants and their inner classes are all considered.
    for (ClassNode *c = current_class; c; c = c->outer_class) {
        if (c->name == p_identifier) {
            DataType result;
            result.has_type = true;
            result.is_constant = true;
            result.is_meta_type = true;
            result.kind = DataType::CLASS;
            result.class_type = c;
            return result;
        }
        const Map<StringName, ClassNode::Constant>::Element *e = c->constants.find(p_identifier);
        if (e) {
            return e->get().type;
        }
        for (int i = 0; i < c->subclasses.size(); i++) {
            if (c->subclasses[i] != current_class && c->subclasses[i]->name == p_identifier) {
                DataType result;
                result.has_type = true;
                result.is_constant = true;
                result.is_meta_type = true;
                result.kind = DataType::CLASS;
                result.class_type = c->subclasses[i];
                return result;
            }
        }
    }

    if (ScriptRegistry::is_global_class(p_identifier)) {
        bool in_load = false;
        Ref<Script> scr = load_script(ScriptRegistry::get_global_class_path(p_identifier), &in_load);
        // Null without in_load means the file really failed to load; a script that is still
        // loading gets the message about cyclic loading below.
        if (scr.is_null() && !in_load) {
            _set_error("The class \"" + name + "\" was found in global scope, but its script couldn't be loaded.");
            return DataType();
        }
        VXScript *vx = as_vxscript(scr);
        if (in_load || (vx && !vx->can_instance())) {
            _set_error("The class \"" + name + "\" couldn't be fully loaded (script error or cyclic dependency).");
            return DataType();
        }
        DataType result = script_value_type(scr.ptr());
        result.is_constant = true;
        // A global class name used as a value means the class, so new() can be called on it. An
        // autoload further down stands for an instance and doesn't get this mark.
        result.is_meta_type = true;
        return result;
    }

    // The language's globals: engine singletons stand for their objects, named integers for their
    // values, autoload singletons for their instances once the scene tree made them.
    VXScriptLanguage *language = VXScriptLanguage::get_singleton();
    // Stays at -1 when there is no language object or the name isn't one of its globals; both then
    // go on to the autoload lookup.
    const int global = language ? language->get_global_index(p_identifier) : -1;
    bool pending_autoload = false;
    if (global >= 0 && global < language->global_array.size()) {
        // An autoload's global is null until its node is made (while autoload scripts load): its
        // script types it then, below, when that script is ready; autoloads may name each other.
        const Variant &value = language->global_array[global];
        pending_autoload = value.get_type() == Variant::NIL && !_autoload_path(p_identifier).empty();
        if (!pending_autoload) {
            return _type_from_variant(value);
        }
    }
    // Without a language object there is no table of globals, so engine singletons and the named
    // integer constants are asked directly.
    if (!language) {
        if (Engine::get_singleton() && Engine::get_singleton()->has_singleton(p_identifier)) {
            return _type_from_variant(Variant(Engine::get_singleton()->get_singleton_object(p_identifier)));
        }
        int64_t global_value = 0;
        if (find_global_constant(p_identifier, global_value)) {
            return _type_from_variant(global_value);
        }
    }

    const String autoload = _autoload_path(p_identifier);
    if (!autoload.empty()) {
        bool in_load = false;
        Ref<Script> scr = load_script(autoload, &in_load);
        VXScript *vx = as_vxscript(scr);
        if (in_load || (vx && !vx->can_instance())) {
            if (pending_autoload) {
                // The name is valid but its script isn't ready. An unknown type lets the code pass
                // and leaves the check to run time, where an error would forbid autoloads that
                // refer to each other.
                return DataType();
            }
            _set_error("Couldn't fully load the singleton script \"" + name +
                               "\" (possible cyclic reference or parse error).",
                       p_line);
            return DataType();
        }
        if (scr.is_valid()) {
            DataType result = script_value_type(scr.ptr());
            result.is_constant = true;
            return result;
        }
    }

    _set_error("The identifier \"" + name + "\" isn't declared in the current scope.", p_line);
    return DataType();
}

// Finds a constant, variable, property or inner class by climbing the base chain. The loops are
// ordered as a chain can run: class nodes of this file, compiled scripts, scripts of other
// languages, then the engine class. Each loop leaves base at the first type of another kind, where
// the next one picks up. True means that the member exists; its type can still be unknown.
bool VXScriptParser::_get_member_type(const DataType &p_base_type, const StringName &p_member,
                                      DataType &r_member_type, bool *r_is_const) {
    DataType base = p_base_type;
    while (base.has_type && base.kind == DataType::CLASS && base.class_type) {
        ClassNode *c = base.class_type;
        const Map<StringName, ClassNode::Constant>::Element *e = c->constants.find(p_member);
        if (e) {
            if (r_is_const) {
                *r_is_const = true;
            }
            r_member_type = e->get().expression ? e->get().expression->get_datatype() : DataType();
            return true;
        }
        // Member variables belong to instances, so they are searched only when the base is one. On
        // the class itself the inner classes are searched instead.
        if (!base.is_meta_type) {
            for (int i = 0; i < c->members.size(); i++) {
                if (c->members[i].identifier == p_member) {
                    r_member_type = c->members[i].data_type;
                    return true;
                }
            }
        } else {
            for (int i = 0; i < c->subclasses.size(); i++) {
                if (c->subclasses[i]->name == p_member) {
                    DataType result;
                    result.has_type = true;
                    result.is_constant = true;
                    result.is_meta_type = true;
                    result.kind = DataType::CLASS;
                    result.class_type = c->subclasses[i];
                    r_member_type = result;
                    return true;
                }
            }
        }
        base = c->base_type;
    }
    // Compiled scripts of this language: constants, then (on instances) member variables, up the
    // base chain.
    while (base.has_type && base.kind == DataType::VXSCRIPT) {
        VXScript *script = as_vxscript(base.script_type);
        // A script that isn't ready may lack its constant and member maps, so the member counts as
        // not found instead of being looked up in half-filled maps.
        if (!script || !script->can_instance()) {
            return false;
        }
        const Map<StringName, Variant>::Element *c = script->constant_map.find(p_member);
        if (c) {
            if (r_is_const) {
                *r_is_const = true;
            }
            r_member_type = _type_from_variant(c->get());
            return true;
        }
        if (!base.is_meta_type) {
            const Map<StringName, VXScript::MemberSlot>::Element *m = script->member_indices.find(p_member);
            if (m) {
                r_member_type = _type_from_vxtype(m->get().data_type);
                return true;
            }
        }
        _script_base_type(script, base);
    }
    // Scripts of other languages: what their constant maps and property lists say.
    while (base.has_type && base.kind == DataType::SCRIPT) {
        Ref<Script> script = base.script_type;
        if (script.is_null()) {
            return false;
        }
        Map<StringName, Variant> constants;
        script->fill_constant_map(constants);
        const Map<StringName, Variant>::Element *c = constants.find(p_member);
        if (c) {
            if (r_is_const) {
                *r_is_const = true;
            }
            r_member_type = _type_from_variant(c->get());
            return true;
        }
        List<PropertyInfo> properties;
        script->get_script_property_list(&properties);
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            const PropertyInfo &info = E->get();
            // Property lists also hold entries for groups and categories, which are just headings
            // for the editor and could carry the same name as a property.
            if (info.name == String(p_member) && !(info.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
                r_member_type = _type_from_property(info, true);
                return true;
            }
        }
        Ref<Script> next = script->get_base_script();
        if (next.is_valid()) {
            // The base may be a script of this language or another one. If the type comes out as
            // another kind than SCRIPT, the loop ends and that level isn't searched.
            base = _type_from_variant(Variant(next.ptr()));
        } else {
            base = DataType();
            base.has_type = true;
            base.kind = DataType::NATIVE;
            base.native_type = script->get_instance_base_type();
            base.has_type = base.native_type != StringName();
        }
    }
    // A script used as a value also answers for the script object itself (its resource class).
    const bool meta_script = p_base_type.is_meta_type &&
                             (p_base_type.kind == DataType::SCRIPT || p_base_type.kind == DataType::VXSCRIPT) &&
                             p_base_type.script_type.is_valid();
    if (base.has_type && base.kind == DataType::NATIVE && base.native_type != StringName()) {
        StringName native = base.native_type;
        if (!ClassDB::class_exists(native)) {
            native = "_" + String(native);
            if (!ClassDB::class_exists(native)) {
                ERR_FAIL_V_MSG(false, "Parser bug: Class \"" + String(native) + "\" not found.");
            }
        }
        // Properties are offered on instances only. On the class itself just its integer constants
        // can be read.
        if (_get_native_member_type(native, p_member, !base.is_meta_type, r_member_type)) {
            return true;
        }
    }
    return meta_script && _get_native_member_type(p_base_type.script_type->get_class_name(), p_member, true,
                                                   r_member_type);
}

// An engine class's integer constant, or (p_properties) its property, typed by the property's
// getter when it binds one.
bool VXScriptParser::_get_native_member_type(const StringName &p_class, const StringName &p_member,
                                             bool p_properties, DataType &r_member_type) {
    bool valid = false;
    // The valid flag has to be used and not the returned number, since 0 is a proper constant
    // value.
    ClassDB::get_integer_constant(p_class, p_member, &valid);
    if (valid) {
        r_member_type = builtin_type_of(Variant::INT);
        r_member_type.is_constant = true;
        return true;
    }
    if (!p_properties) {
        return false;
    }
    List<PropertyInfo> properties;
    ClassDB::get_property_list(p_class, &properties);
    for (const List<PropertyInfo>::Element *p = properties.front(); p; p = p->next()) {
        const PropertyInfo &info = p->get();
        if (info.name != String(p_member) || (info.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
            continue;
        }
        const StringName getter = ClassDB::get_property_getter(p_class, p_member);
        if (getter != StringName()) {
            MethodBind *method = ClassDB::get_method(p_class, getter);
            // A getter that isn't bound as a method leaves the type unknown, but the property
            // still counts as found.
            r_member_type = method ? _type_from_property(method->get_return_info(), true) : DataType();
        } else {
            r_member_type = _type_from_property(info, true);
        }
        return true;
    }
    return false;
}

// Finds a method along the base chain and gives its return type; the arguments aren't looked at.
// It climbs in the same order as _get_member_type. False means that the method wasn't found, which
// callers treat as unknown and not as an error.
bool VXScriptParser::_get_function_signature(DataType p_base_type, const StringName &p_function,
                                             DataType &r_return_type) {
    DataType base = p_base_type;
    while (base.has_type && base.kind == DataType::CLASS && base.class_type) {
        ClassNode *c = base.class_type;
        for (int i = 0; i < c->static_functions.size(); i++) {
            if (c->static_functions[i]->name == p_function) {
                r_return_type = c->static_functions[i]->get_datatype();
                return true;
            }
        }
        // Called on the class itself, only static functions of this file's classes are found. On
        // an instance, static ones are searched first and then the others.
        if (!base.is_meta_type) {
            for (int i = 0; i < c->functions.size(); i++) {
                if (c->functions[i]->name == p_function) {
                    r_return_type = c->functions[i]->get_datatype();
                    return true;
                }
            }
        }
        base = c->base_type;
    }
    if (base.has_type && base.kind == DataType::VXSCRIPT) {
        VXScript *script = as_vxscript(base.script_type);
        if (!script || !script->can_instance()) {
            return false;
        }
        for (; script; script = script->base_script_ptr) {
            const Map<StringName, VXScriptFunction *>::Element *E = script->method_map.find(p_function);
            if (E && E->get()) {
                r_return_type = _type_from_vxtype(E->get()->return_type);
                return true;
            }
            // Keeps base in step with script, so that base holds the engine class when the loop
            // runs out of scripts and the lookup can go on there.
            _script_base_type(script, base);
        }
    }
    while (base.has_type && base.kind == DataType::SCRIPT) {
        Ref<Script> script = base.script_type;
        if (script.is_null()) {
            return false;
        }
        List<MethodInfo> methods;
        script->get_script_method_list(&methods);
        for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
            if (E->get().name == String(p_function)) {
                r_return_type = _type_from_property(E->get().return_val, false);
                return true;
            }
        }
        Ref<Script> next = script->get_base_script();
        // Resetting first matters, because the old value would otherwise leave its script
        // reference in a type that now describes an engine class.
        base = DataType();
        if (next.is_valid()) {
            base = script_value_type(next.ptr());
        } else {
            base.kind = DataType::NATIVE;
            base.native_type = script->get_instance_base_type();
            base.has_type = base.native_type != StringName();
        }
    }
    const bool meta_script = p_base_type.is_meta_type &&
                             (p_base_type.kind == DataType::SCRIPT || p_base_type.kind == DataType::VXSCRIPT) &&
                             p_base_type.script_type.is_valid();
    if (base.has_type && base.kind == DataType::NATIVE && base.native_type != StringName()) {
        StringName native = base.native_type;
        if (!ClassDB::class_exists(native)) {
            native = "_" + String(native);
            if (!ClassDB::class_exists(native)) {
                ERR_FAIL_V_MSG(false, "Parser bug: Class '" + String(native) + "' not found.");
            }
        }
        if (_get_native_method_type(native, p_function, r_return_type)) {
            return true;
        }
    }
    // A script used as a value: the script object's own methods (its resource class).
    return meta_script && p_function != StringName("new") &&
           _get_native_method_type(p_base_type.script_type->get_class_name(), p_function, r_return_type);
}

// A bound or virtual method of an engine class, with its return type.
bool VXScriptParser::_get_native_method_type(const StringName &p_class, const StringName &p_function,
                                             DataType &r_return_type) {
    MethodBind *method = ClassDB::get_method(p_class, p_function);
    if (method) {
        // The declared return class would say less than the script that really comes back, so the
        // result is left untyped and its members aren't checked against that class.
        if (p_function == StringName("get_script")) {
            r_return_type = DataType();
        } else {
            r_return_type = _type_from_property(method->get_return_info(), false);
        }
        return true;
    }
    // Virtual methods have no bound method to find, only an entry in this list, so a call to one
    // would otherwise look undeclared.
    List<MethodInfo> virtuals;
    ClassDB::get_virtual_methods(p_class, &virtuals);
    for (const List<MethodInfo>::Element *e = virtuals.front(); e; e = e->next()) {
        if (e->get().name == String(p_function)) {
            r_return_type = _type_from_property(e->get().return_val, false);
            return true;
        }
    }
    return false;
}

// Types a call and checks its arguments where the signature is known. The arguments of the node
// have three layouts: for a builtin function or a constructor the callee and then the values, for
// a method the object, the name and the values, and for a parent call the name and the values.
// Once these layouts pass their checks, call arguments are typed even if the method stays unknown,
// so errors inside them are found.
VXScriptParser::DataType VXScriptParser::_reduce_function_call_type(OperatorNode *p_call) {
    if (p_call->arguments.size() < 1) {
        _set_error("Parser bug: function call without enough arguments.", p_call->line);
        ERR_FAIL_V(DataType());
    }
    Node *callee = p_call->arguments[0];

    if (p_call->op == ON::OP_CALL && callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
        VXScriptFunctions::Function func = static_cast<BuiltInFunctionNode *>(callee)->function;
        MethodInfo info = VXScriptFunctions::get_info(func);
        Vector<DataType> arg_types;
        for (int i = 1; i < p_call->arguments.size(); i++) {
            arg_types.push_back(_reduce_node_type(p_call->arguments[i]));
        }
        if (has_error) {
            return DataType();
        }
        // Calls are checked against the built-in's signature: the count, and each known argument
        // type where a conversion cannot reach the parameter's.
        if (!(info.flags & METHOD_FLAG_VARARG)) {
            String subject = "'" + String(VXScriptFunctions::get_func_name(func)) + "' intrinsic function";
            int given = arg_types.size();
            int most = info.arguments.size();
            // Parameters with defaults can be left out: with 3 parameters and 1 default, 2 or 3
            // arguments are accepted.
            int least = most - info.default_arguments.size();
            if (given < least) {
                _set_error("Too few arguments for " + subject + ".", p_call->line);
                return DataType();
            }
            if (given > most) {
                _set_error("Too many arguments for " + subject + ".", p_call->line);
                return DataType();
            }
            int index = 0;
            // is_instance_valid answers false for a value that is not an object: it takes any.
            const bool any_argument = func == VXScriptFunctions::FUNC_IS_INSTANCE_VALID;
            for (const List<PropertyInfo>::Element *e = info.arguments.front(); e && index < given && !any_argument;
                 e = e->next(), index++) {
                // A parameter of type NIL is read as taking anything, so its type is unknown and
                // the compatibility test passes.
                DataType parameter = _type_from_property(e->get(), true);
                if (!_is_type_compatible(parameter, arg_types[index], true)) {
                    _set_error("Invalid argument (#" + itos(index + 1) + ") for " + subject + ".", p_call->line);
                    return DataType();
                }
            }
        }
        return _type_from_property(info.return_val, false);
    }

    if (p_call->op == ON::OP_CALL && callee->type == Node::TYPE_TYPE) {
        Variant::Type type = static_cast<TypeNode *>(callee)->value_type;
        Vector<DataType> arg_types;
        for (int i = 1; i < p_call->arguments.size(); i++) {
            arg_types.push_back(_reduce_node_type(p_call->arguments[i]));
        }
        if (has_error) {
            return DataType();
        }
        // A single argument of the same type, or of unknown type, is accepted without searching
        // the constructors; an unknown one can only be judged at run time.
        if (arg_types.size() == 1 && (!arg_types[0].has_type || (arg_types[0].kind == DataType::BUILTIN &&
                                                                 arg_types[0].builtin_type == type))) {
            return builtin_type_of(type);
        }
        List<MethodInfo> constructors;
        Variant::get_constructor_list(type, &constructors);
        // The first constructor whose parameter count and types fit decides. Implicit conversion
        // is allowed, so a REAL parameter takes an INT argument. Only when none fits is the call
        // an error.
        for (const List<MethodInfo>::Element *e = constructors.front(); e; e = e->next()) {
            const MethodInfo &mi = e->get();
            int most = mi.arguments.size();
            int least = most - mi.default_arguments.size();
            if (arg_types.size() < least || arg_types.size() > most) {
                continue;
            }
            bool fits = true;
            int index = 0;
            for (const List<PropertyInfo>::Element *a = mi.arguments.front(); a && index < arg_types.size();
                 a = a->next(), index++) {
                // Stays without a type for a parameter that can be anything, which then fits every
                // argument.
                DataType parameter;
                if (a->get().type == Variant::OBJECT) {
                    parameter.has_type = true;
                    parameter.kind = DataType::NATIVE;
                    parameter.native_type = a->get().class_name;
                } else if (a->get().type != Variant::NIL) {
                    parameter = builtin_type_of(a->get().type);
                }
                if (!_is_type_compatible(parameter, arg_types[index], true)) {
                    fits = false;
                    break;
                }
            }
            if (fits) {
                return _type_from_property(mi.return_val, false);
            }
        }
        String signature;
        for (int i = 0; i < arg_types.size(); i++) {
            signature += (i ? ", " : "") + arg_types[i].to_string();
        }
        String type_name = Variant::get_type_name(type);
        _set_error("No constructor of '" + type_name + "' matches the signature '" + type_name + "(" + signature + ")'.",
                   p_call->line, p_call->column);
        return DataType();
    }

    // A parent call has no object in front, so its method name comes first in the list; in that
    // case callee is the name node and must not be typed as an expression.
    int name_index = p_call->op == ON::OP_CALL ? 1 : 0;
    if (p_call->arguments.size() <= name_index) {
        _set_error("Parser bug: self method call without enough arguments.", p_call->line);
        ERR_FAIL_V(DataType());
    }
    if (p_call->arguments[name_index]->type != Node::TYPE_IDENTIFIER) {
        _set_error("Parser bug: invalid function call argument.", p_call->line);
        ERR_FAIL_V(DataType());
    }
    StringName name = static_cast<IdentifierNode *>(p_call->arguments[name_index])->name;
    for (int i = name_index + 1; i < p_call->arguments.size(); i++) {
        _reduce_node_type(p_call->arguments[i]);
    }
    if (has_error) {
        return DataType();
    }
    // A parent call starts at the base of the current class, so an override in the class itself
    // isn't found. For other calls the object is typed only now, after the arguments, which is why
    // a call isn't a link in the chain loop.
    DataType base = p_call->op == ON::OP_PARENT_CALL ? current_class->base_type : _reduce_node_type(callee);
    if (has_error || !base.has_type || (base.kind == DataType::BUILTIN && base.builtin_type == Variant::NIL)) {
        return DataType();
    }
    if (base.kind == DataType::BUILTIN) {
        Variant::CallError ce;
        Variant sample = Variant::construct(base.builtin_type, nullptr, 0, ce);
        // Builtin types have a fixed set of methods, so a missing one is an error here, unlike on
        // objects further down.
        if (!sample.has_method(name)) {
            _set_error("The method \"" + String(name) + "\" isn't declared on base \"" + base.to_string() + "\".",
                       p_call->line);
            return DataType();
        }
        bool has_return = false;
        Variant::Type ret = Variant::get_method_return_type(base.builtin_type, name, &has_return);
        // The method does return something, but NIL as its type means that it can be any. Without
        // a return value NIL is kept and stands for void.
        if (has_return && ret == Variant::NIL) {
            return DataType();
        }
        return builtin_type_of(ret);
    }
    if (name == StringName("get_script") && callee->type == Node::TYPE_SELF) {
        return DataType();
    }
    // Calling new on a class gives an instance of it. Clearing the constant mark allows a variable
    // inferred from it to be assigned again.
    if (name == StringName("new") && base.is_meta_type) {
        DataType instance = base;
        instance.is_meta_type = false;
        instance.is_constant = false;
        return instance;
    }
    DataType return_type;
    if (_get_function_signature(base, name, return_type)) {
        return return_type;
    }
    // A method missing on an object isn't an error, because the object's script at run time may
    // have it.
    return DataType();
}

// -- Checks: class level --------------------------------------------------------------------------

VXScriptParser::Node *VXScriptParser::_make_conversion(Node *p_value, Variant::Type p_type, int p_line) {
    // Builds a call of the builtin convert function with the value and the target type as a
    // number. The value node becomes an argument of the call, so the caller must put the result in
    // every place that pointed to the value. The lines are copied so that later messages point at
    // the source.
    BuiltInFunctionNode *convert = alloc_node<BuiltInFunctionNode>();
    convert->function = VXScriptFunctions::FUNC_CONVERT;
    convert->line = p_line;
    ConstantNode *target = _make_constant((int64_t)p_type);
    target->line = p_line;
    OperatorNode *call = alloc_node<OperatorNode>();
    call->op = ON::OP_CALL;
    call->line = p_line;
    call->arguments.push_back(convert);
    call->arguments.push_back(p_value);
    call->arguments.push_back(target);
    return call;
}

static String defined_at(const VXScriptParser::FunctionNode *p_function) {
    return " See \"" + String(p_function->name) + "()\" definition at line " + itos(p_function->line) + ".";
}

// Settles the declarations of one class and then of its inner classes. Constants come first and
// signatures second, because the setter and getter checks on the member variables read the
// argument and return types stored there. It expects current_class to be p_class already, since
// expressions are looked up from there.
void VXScriptParser::_check_class_level_types(ClassNode *p_class) {
    for (Map<StringName, ClassNode::Constant>::Element *e = p_class->constants.front(); e; e = e->next()) {
        ClassNode::Constant &c = e->get();
        int line = c.expression->line;
        DataType declared = _resolve_type(c.type, line);
        DataType value = _resolve_type(c.expression->get_datatype(), line);
        if (has_error) {
            return;
        }
        if (!_is_type_compatible(declared, value)) {
            _set_error("The constant value type (" + value.to_string() + ") isn't compatible with declared type (" +
                           declared.to_string() + ").",
                       line);
            return;
        }
        value.is_constant = true;
        // The type of the value replaces the declared one, as it is at least as exact. Later uses
        // of the constant, as well as the constant mark that forbids assignment, are taken from
        // here.
        c.type = value;
        c.expression->set_datatype(value);
        DataType inherited;
        // The lookup starts at the base, so the class's own declaration isn't found. "script" is
        // refused by name because objects already have a property called that.
        if (e->key() == StringName("script") || _get_member_type(p_class->base_type, e->key(), inherited)) {
            _set_error("The member \"" + String(e->key()) + "\" already exists in a parent class.", line);
            return;
        }
    }

    for (int i = 0; i < p_class->static_functions.size() && !has_error; i++) {
        _check_function_types(p_class->static_functions[i]);
    }
    for (int i = 0; i < p_class->functions.size() && !has_error; i++) {
        _check_function_types(p_class->functions[i]);
    }
    if (has_error) {
        return;
    }

    for (int i = 0; i < p_class->members.size(); i++) {
        ClassNode::Member &m = p_class->members.write[i];
        DataType inherited;
        if (m.identifier == StringName("script") || _get_member_type(p_class->base_type, m.identifier, inherited)) {
            _set_error("The member \"" + String(m.identifier) + "\" already exists in a parent class.", m.line);
            return;
        }
        m.data_type = _resolve_type(m.data_type, m.line);
        if (has_error) {
            return;
        }
        // The target of the initial assignment gets the declared type directly, so it doesn't have
        // to be looked up by name later.
        if (m.init_assignment && m.init_assignment->arguments.size() > 0) {
            m.init_assignment->arguments[0]->set_datatype(m.data_type);
        }
        if (m.expression) {
            DataType value = _reduce_node_type(m.expression);
            if (has_error) {
                return;
            }
            // Accepts a value that fits the variable and also one of a more general type, which is
            // checked when it is assigned at run time.
            if (!_is_type_compatible(m.data_type, value) && !_is_type_compatible(value, m.data_type)) {
                // A builtin value that can be converted is wrapped instead of refused. For a REAL
                // variable with the INT value 1, both questions above are false and this one is
                // true, so the initial value becomes a call that converts 1 to REAL.
                if (m.data_type.kind == DataType::BUILTIN && _is_type_compatible(m.data_type, value, true)) {
                    m.expression = _make_conversion(m.expression, m.data_type.builtin_type, m.line);
                    // The member and its initial assignment both point to the value, so both must
                    // be changed, or the unconverted value would still be assigned.
                    m.init_assignment->arguments.write[1] = m.expression;
                } else {
                    _set_error("The assigned expression's type (" + value.to_string() + ") doesn't match the variable's type (" +
                                   m.data_type.to_string() + ").",
                               m.line);
                    return;
                }
            }
            if (m.data_type.infer_type) {
                // A type can be inferred only from a known value, and null fits too many types to
                // say which one is meant.
                if (!value.has_type) {
                    _set_error("The assigned value doesn't have a set type; the variable type can't be inferred.", m.line);
                    return;
                }
                if (value.kind == DataType::BUILTIN && value.builtin_type == Variant::NIL) {
                    _set_error("The variable type cannot be inferred because its value is \"null\".", m.line);
                    return;
                }
                m.data_type = value;
                // An inferred type may come from a constant value; keeping the mark would make the
                // block check refuse later assignments to the variable.
                m.data_type.is_constant = false;
            }
        }
        if (m.data_type.has_type && m.export_info.type != Variant::NIL) {
            DataType hint = _type_from_property(m.export_info, true);
            if (!_is_type_compatible(m.data_type, hint, true)) {
                _set_error("The export hint's type (" + hint.to_string() + ") doesn't match the variable's type (" +
                               m.data_type.to_string() + ").",
                           m.line);
                return;
            }
        }

        bool want_setter = m.setter != StringName();
        bool want_getter = m.getter != StringName();
        if (!want_setter && !want_getter) {
            continue;
        }
        bool found_setter = false;
        bool found_getter = false;
        for (int f = 0; f < p_class->functions.size() && !(found_setter && found_getter); f++) {
            FunctionNode *fn = p_class->functions[f];
            // Counts the arguments without a default, that is, those a call has to supply.
            int required = fn->arguments.size() - fn->default_values.size();
            if (want_setter && fn->name == m.setter) {
                found_setter = true;
                // The setter must be callable with one value. f(a) and f(a, b = 1) need exactly
                // one; f(a = 1) needs none but can take one. f() has no room for the value and
                // f(a, b) needs two, so both are refused. This also makes sure that
                // argument_types[0] below exists.
                if (!(required == 1 || (required == 0 && fn->arguments.size() > 0))) {
                    _set_error("The setter function needs to receive exactly 1 argument." + defined_at(fn), m.line);
                    return;
                }
                if (!_is_type_compatible(m.data_type, fn->argument_types[0])) {
                    _set_error("The setter argument's type (" + fn->argument_types[0].to_string() +
                                   ") doesn't match the variable's type (" + m.data_type.to_string() + ")." + defined_at(fn),
                               m.line);
                    return;
                }
                continue;
            }
            if (want_getter && fn->name == m.getter) {
                found_getter = true;
                if (required != 0) {
                    _set_error("The getter function can't receive arguments." + defined_at(fn), m.line);
                    return;
                }
                if (!_is_type_compatible(m.data_type, fn->get_datatype())) {
                    _set_error("The getter return type (" + fn->get_datatype().to_string() +
                                   ") doesn't match the variable's type (" + m.data_type.to_string() + ")." + defined_at(fn),
                               m.line);
                    return;
                }
            }
        }
        if ((!want_setter || found_setter) && (!want_getter || found_getter)) {
            continue;
        }
        // Reached only when a setter or getter is missing among the instance functions. It looks
        // among the static ones to give a clearer message.
        for (int f = 0; f < p_class->static_functions.size(); f++) {
            FunctionNode *fn = p_class->static_functions[f];
            if (want_setter && fn->name == m.setter) {
                _set_error("The setter can't be a static function." + defined_at(fn), m.line);
                return;
            }
            if (want_getter && fn->name == m.getter) {
                _set_error("The getter can't be a static function." + defined_at(fn), m.line);
                return;
            }
        }
        if (want_setter && !found_setter) {
            _set_error("The setter function isn't defined.", m.line);
            return;
        }
        if (want_getter && !found_getter) {
            _set_error("The getter function isn't defined.", m.line);
            return;
        }
    }

    DataType parent = p_class->base_type;
    // Compares signal names with each parent class of this file; when the climb ends at an engine
    // class, ClassDB is asked below for its signals.
    while (parent.has_type && parent.kind == DataType::CLASS && parent.class_type) {
        for (int i = 0; i < p_class->signals.size(); i++) {
            for (int j = 0; j < parent.class_type->signals.size(); j++) {
                if (p_class->signals[i].name == parent.class_type->signals[j].name) {
                    _set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
                               p_class->signals[i].line);
                    return;
                }
            }
        }
        parent = parent.class_type->base_type;
    }
    if (parent.has_type && parent.kind == DataType::NATIVE) {
        for (int i = 0; i < p_class->signals.size(); i++) {
            if (ClassDB::has_signal(parent.native_type, p_class->signals[i].name)) {
                _set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
                           p_class->signals[i].line);
                return;
            }
        }
    }

    for (int i = 0; i < p_class->subclasses.size(); i++) {
        // Names in the inner class are looked up from current_class, so it is moved before the
        // descent and set back afterwards for the next inner class.
        current_class = p_class->subclasses[i];
        _check_class_level_types(current_class);
        if (has_error) {
            return;
        }
        current_class = p_class;
    }
}

// Settles the argument and return types of one function. An argument without a default keeps its
// resolved type, while one with a default is checked against it or takes its type. The result is
// read by the setter checks, by calls and by the check of the function's body.
void VXScriptParser::_check_function_types(FunctionNode *p_function) {
    p_function->return_type = _resolve_type(p_function->return_type, p_function->line);
    int count = p_function->arguments.size();
    int defaults = p_function->default_values.size();
    for (int i = 0; i < count; i++) {
        // Defaults belong to the last arguments. With 4 arguments and 2 defaults, arguments 0 and
        // 1 give -2 and -1 and have none, while 2 and 3 give defaults 0 and 1.
        int default_index = i - (count - defaults);
        if (default_index < 0) {
            p_function->argument_types.write[i] = _resolve_type(p_function->argument_types[i], p_function->line);
            continue;
        }
        Node *d = p_function->default_values[default_index];
        // A default is stored as an assignment to the argument, so the value to type is its second
        // operand. Both the node type and the operator are verified before the casts are relied
        // on.
        if (d->type != Node::TYPE_OPERATOR) {
            _set_error("Parser bug: invalid argument default value.", p_function->line, p_function->column);
            return;
        }
        OperatorNode *op = static_cast<OperatorNode *>(d);
        if (op->op != ON::OP_ASSIGN || op->arguments.size() != 2) {
            _set_error("Parser bug: invalid argument default value operation.", p_function->line);
            return;
        }
        DataType value = _reduce_node_type(op->arguments[1]);
        if (p_function->argument_types[i].infer_type) {
            // Without this an argument whose type comes from a constant default could not be
            // assigned to inside the function.
            value.is_constant = false;
            p_function->argument_types.write[i] = value;
        } else {
            p_function->argument_types.write[i] = _resolve_type(p_function->argument_types[i], p_function->line);
            // Conversion is allowed here, so a REAL argument may have the default 1. has_error is
            // tested because resolving the argument's type may have failed just before.
            if (!_is_type_compatible(p_function->argument_types[i], value, true) && !has_error) {
                _set_error("Value type (" + value.to_string() + ") doesn't match the type of argument '" +
                               String(p_function->arguments[i]) + "' (" + p_function->argument_types[i].to_string() + ").",
                           p_function->line);
            }
        }
    }
    if (has_error) {
        return;
    }
    const DataType &ret = p_function->return_type;
    // void is kept as the builtin NIL type, which differs from a return type that isn't declared
    // and has no type at all.
    bool is_void = ret.kind == DataType::BUILTIN && ret.builtin_type == Variant::NIL;
    if (p_function->name == StringName("_init")) {
        if (ret.has_type && !is_void) {
            _set_error("The constructor can't return a value.", p_function->line);
        }
        return;
    }
    // has_return was worked out before this pass and has to be true only if all paths through the
    // body return a value. A constructor has already left above.
    if (ret.has_type && !is_void && !p_function->body->has_return) {
        _set_error("A non-void function must return a value in all possible paths.", p_function->line);
        return;
    }
    // A function that yields can go back to its caller before it reaches a return, so the declared
    // type isn't sure to match what the caller gets. It is dropped after the checks above, which
    // still need it.
    if (p_function->has_yield) {
        p_function->return_type.has_type = false;
    }
}

// -- Checks: blocks -------------------------------------------------------------------------------

void VXScriptParser::_check_block_types(BlockNode *p_block) {
    // Types the statements of one block in source order and then its nested blocks. Both the
    // arguments and the type that return statements are checked against come from
    // current_function, so that must be set. The nesting guard ends the descent into blocks that
    // are nested too deeply.
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }
    // The value node of the latest declaration, used to recognize the assignment that belongs to
    // it.
    Node *last_declaration_value = nullptr;

    for (int s = 0; s < p_block->statements.size(); s++) {
        Node *statement = p_block->statements[s];
        switch (statement->type) {
            case Node::TYPE_CONSTANT:
                if (static_cast<ConstantNode *>(statement)->value.get_type() != Variant::STRING) {
                    _reduce_node_type(statement);
                }
                break;
            case Node::TYPE_OPERATOR: {
                OperatorNode *op = static_cast<OperatorNode *>(statement);
                // The value of a call statement is dropped, so its type isn't stored in the node;
                // the call and its arguments are still checked.
                if (op->op == ON::OP_CALL || op->op == ON::OP_PARENT_CALL) {
                    _reduce_function_call_type(op);
                    if (has_error) {
                        return;
                    }
                    break;
                }
                if (!is_assignment(op->op)) {
                    _reduce_node_type(op);
                    break;
                }
                if (op->arguments.size() < 2) {
                    _set_error("Parser bug: operation without enough arguments.", op->line, op->column);
                    return;
                }
                // Compares node addresses, not contents: a declaration and its assignment share
                // one value node, which was checked at the declaration. An equal value written out
                // again elsewhere is another node and is checked as usual.
                if (op->arguments[1] == last_declaration_value) {
                    break; // the declaration's own assignment
                }
                DataType left = _reduce_node_type(op->arguments[0]);
                if (has_error) {
                    return;
                }
                // Besides declared constants this covers self and names that stand for classes,
                // since their types carry the same mark.
                if (left.is_constant) {
                    _set_error("Can't assign a new value to a constant.", op->line);
                    return;
                }
                DataType right;
                if (op->op == ON::OP_ASSIGN) {
                    right = _reduce_node_type(op->arguments[1]);
                } else {
                    DataType argument = _reduce_node_type(op->arguments[1]);
                    // With a value of unknown type the operation can't be evaluated, so the
                    // statement is left to run time.
                    if (!argument.has_type) {
                        break;
                    }
                    Variant::Operator vop = variant_operator_for(op->op);
                    bool valid;
                    // What has to fit the variable is the outcome of the operation and not the
                    // operand: for an INT variable, i += 1.5 gives a REAL.
                    right = _evaluate_operation_type(vop, left, argument, valid);
                    if (!valid) {
                        _set_error("Invalid operand types (\"" + left.to_string() + "\" and \"" + argument.to_string() +
                                       "\") to assignment operator \"" + Variant::get_operator_name(vop) + "\".",
                                   op->line);
                        return;
                    }
                }
                if (has_error) {
                    return;
                }
                bool type_safe = left.has_type && right.has_type;
                if (!_is_type_compatible(left, right)) {
                    type_safe = false;
                    if (_is_type_compatible(right, left)) {
                        // the value is of a more general type: checked at run time
                    } else if (left.kind == DataType::BUILTIN && _is_type_compatible(left, right, true)) {
                        // Only a plain assignment has a value node that can be wrapped in a
                        // conversion. In i += 1.5 the REAL outcome exists only after the operation
                        // has run, so the statement is accepted but not marked as type safe.
                        if (op->op == ON::OP_ASSIGN) {
                            op->arguments.write[1] = _make_conversion(op->arguments[1], left.builtin_type, op->line);
                            type_safe = true;
                        }
                    } else {
                        _set_error("The assigned value's type (" + right.to_string() + ") doesn't match the variable's type (" +
                                       left.to_string() + ").",
                                   op->line);
                        return;
                    }
                }
                // On an assignment has_type serves as a flag that both sides have known, fitting
                // types; the other fields of the type aren't set here.
                op->datatype.has_type = type_safe;
            } break;
            case Node::TYPE_CONTROL_FLOW: {
                ControlFlowNode *cf = static_cast<ControlFlowNode *>(statement);
                if (cf->flow_type == ControlFlowNode::FLOW_RETURN) {
                    DataType function_type = current_function ? current_function->get_datatype() : DataType();
                    DataType value;
                    if (cf->arguments.size() > 0) {
                        value = _reduce_node_type(cf->arguments[0]);
                        if (has_error) {
                            return;
                        }
                    }
                    // The value has been typed above even if the function has no declared type, so
                    // errors inside it are still reported.
                    if (!function_type.has_type) {
                        break;
                    }
                    bool is_void = function_type.kind == DataType::BUILTIN && function_type.builtin_type == Variant::NIL;
                    if (is_void && cf->arguments.size() > 0) {
                        _set_error("A void function cannot return a value.", cf->line, cf->column);
                        return;
                    }
                    if (!is_void && cf->arguments.size() == 0) {
                        _set_error("A non-void function must return a value.", cf->line, cf->column);
                        return;
                    }
                    // Stricter than an assignment: the question is asked in one direction, and no
                    // conversion is added. For a function declared to return Sprite, a value typed
                    // as Node is refused.
                    if (!is_void && !_is_type_compatible(function_type, value)) {
                        _set_error("The returned value type (" + value.to_string() + ") doesn't match the function return type (" +
                                       function_type.to_string() + ").",
                                   cf->line, cf->column);
                        return;
                    }
                } else if (cf->flow_type == ControlFlowNode::FLOW_MATCH) {
                    // Rewrites the match into conditions and adds the bound variables to the
                    // branch bodies. This happens before the nested blocks are visited at the end
                    // of this method.
                    _transform_match_statement(cf->match_node);
                } else {
                    for (int i = 0; i < cf->arguments.size(); i++) {
                        _reduce_node_type(cf->arguments[i]);
                    }
                }
            } break;
            case Node::TYPE_LOCAL_VAR: {
                LocalVarNode *lv = static_cast<LocalVarNode *>(statement);
                lv->datatype = _resolve_type(lv->datatype, lv->line);
                last_declaration_value = lv->initializer;
                if (!lv->initializer) {
                    break;
                }
                // The target of the declaration's assignment gets the declared type directly,
                // since it stands for this variable.
                if (lv->assignment && lv->assignment->arguments.size() > 0) {
                    lv->assignment->arguments[0]->set_datatype(lv->datatype);
                }
                DataType value = _reduce_node_type(lv->initializer);
                if (has_error) {
                    return;
                }
                if (!_is_type_compatible(lv->datatype, value) && !_is_type_compatible(value, lv->datatype)) {
                    // Same rule as for member variables: a convertible builtin value is wrapped,
                    // and both the declaration and its assignment are pointed at the wrapped node.
                    if (lv->datatype.kind == DataType::BUILTIN && _is_type_compatible(lv->datatype, value, true)) {
                        Node *converted = _make_conversion(lv->initializer, lv->datatype.builtin_type, lv->line);
                        lv->initializer = converted;
                        if (lv->assignment) {
                            lv->assignment->arguments.write[1] = converted;
                        }
                    } else {
                        _set_error("The assigned value type (" + value.to_string() + ") doesn't match the variable's type (" +
                                       lv->datatype.to_string() + ").",
                                   lv->line);
                        return;
                    }
                }
                if (lv->datatype.infer_type) {
                    if (!value.has_type) {
                        _set_error("The assigned value doesn't have a set type; the variable type can't be inferred.",
                                   lv->line);
                        return;
                    }
                    if (value.kind == DataType::BUILTIN && value.builtin_type == Variant::NIL) {
                        _set_error("The variable type cannot be inferred because its value is \"null\".", lv->line);
                        return;
                    }
                    // The inferred type replaces the placeholder, and nested blocks and later
                    // statements read it from the variable. The constant mark goes, as the
                    // variable can be assigned again.
                    lv->datatype = value;
                    lv->datatype.is_constant = false;
                }
            } break;
            case Node::TYPE_ASSERT: {
                AssertNode *an = static_cast<AssertNode *>(statement);
                _reduce_node_type(an->condition);
                _reduce_node_type(an->message);
            } break;
            case Node::TYPE_BREAKPOINT:
            case Node::TYPE_NEWLINE:
                break;
            default:
                _reduce_node_type(statement);
                break;
        }
        if (has_error) {
            return;
        }
    }

    // Nested blocks wait until the statements of this block are done, so the types of its
    // variables, inferred ones included, are known when inner code uses them. current_block is
    // saved and set back around each one.
    for (const List<BlockNode *>::Element *e = p_block->nested_blocks.front(); e; e = e->next()) {
        BlockNode *outer = current_block;
        current_block = e->get();
        _check_block_types(e->get());
        current_block = outer;
        if (has_error) {
            return;
        }
    }
}

// Checks the bodies of static functions, then of the others, then those of the inner classes. It
// needs the class-level pass to have run, because members, arguments and return types are read as
// settled there. current_class must be p_class on entry and is set back after each inner class.
void VXScriptParser::_check_class_blocks(ClassNode *p_class) {
    for (int pass = 0; pass < 2; pass++) {
        const Vector<FunctionNode *> &list = pass == 0 ? p_class->static_functions : p_class->functions;
        for (int i = 0; i < list.size(); i++) {
            // Both are cleared after each body, so that a later lookup doesn't take names for
            // arguments of a function that is already done.
            current_function = list[i];
            current_block = list[i]->body;
            _check_block_types(current_block);
            current_function = nullptr;
            current_block = nullptr;
            if (has_error) {
                return;
            }
        }
    }
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        current_class = p_class->subclasses[i];
        _check_class_blocks(current_class);
        current_class = p_class;
        if (has_error) {
            return;
        }
    }
}

// -- Checks: match statements ---------------------------------------------------------------------

void VXScriptParser::_build_pattern_condition(PatternNode *p_pattern, Node *p_node_to_match, Node *&r_condition,
                                              Map<StringName, Node *> &r_bindings) {
    // Builds an expression that is true when the value in p_node_to_match fits the pattern, and
    // collects the names it binds with the nodes that give their values. Array and dictionary
    // patterns call it again for their parts, with an index expression as the value. r_condition
    // stays null after a failure, and callers test for that.
    r_condition = nullptr;
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }
    // Known at most for the matched subject itself. Index expressions built here for elements have
    // no type set, so elements are tested by their type at run time.
    DataType value_type = p_node_to_match->get_datatype();

    // Small builders for the generated test.
    auto make_op = [this](ON::Operator p_op, Node *p_a, Node *p_b) {
        // The same value and key nodes are put into many operators, so the result shares nodes
        // instead of copying them. Changing such a node in place would change every test that uses
        // it.
        OperatorNode *op = alloc_node<OperatorNode>();
        op->op = p_op;
        op->arguments.push_back(p_a);
        op->arguments.push_back(p_b);
        return op;
    };
    auto call_builtin = [this](VXScriptFunctions::Function p_func, Node *p_arg) {
        OperatorNode *call = alloc_node<OperatorNode>();
        call->op = ON::OP_CALL;
        BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
        bn->function = p_func;
        call->arguments.push_back(bn);
        call->arguments.push_back(p_arg);
        return call;
    };
    auto call_method = [this](Node *p_base, const char *p_name, Node *p_arg) {
        OperatorNode *call = alloc_node<OperatorNode>();
        call->op = ON::OP_CALL;
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = p_name;
        call->arguments.push_back(p_base);
        call->arguments.push_back(id);
        if (p_arg) {
            call->arguments.push_back(p_arg);
        }
        return call;
    };
    auto type_test = [&](const char *p_type_constant) -> Node * {
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = p_type_constant;
        return make_op(ON::OP_EQUAL, call_builtin(VXScriptFunctions::FUNC_TYPEOF, p_node_to_match), id);
    };

    switch (p_pattern->pattern_type) {
        case PatternNode::PATTERN_CONSTANT: {
            DataType pattern_type = _reduce_node_type(p_pattern->constant);
            if (has_error) {
                return;
            }
            Node *type_check = nullptr;
            // With an unknown type on either side, the types are compared at run time before the
            // values. They must be equal, so an untyped 1.0 doesn't match the pattern 1. If both
            // types are known and unrelated, the pattern can't match and is an error.
            if (!pattern_type.has_type || !value_type.has_type) {
                type_check = make_op(ON::OP_EQUAL, call_builtin(VXScriptFunctions::FUNC_TYPEOF, p_node_to_match),
                                     call_builtin(VXScriptFunctions::FUNC_TYPEOF, p_pattern->constant));
            } else if (!_is_type_compatible(value_type, pattern_type) && !_is_type_compatible(pattern_type, value_type)) {
                _set_error("The pattern type (" + pattern_type.to_string() + ") isn't compatible with the type of the value to match (" +
                               value_type.to_string() + ").",
                           p_pattern->line);
                return;
            }
            Node *value_check = make_op(ON::OP_EQUAL, p_pattern->constant, p_node_to_match);
            r_condition = type_check ? make_op(ON::OP_AND, type_check, value_check) : value_check;
        } break;
        case PatternNode::PATTERN_BIND:
            // A binding accepts any value. It records the expression that gives the value, which
            // _transform_match_statement turns into a local variable of the branch.
            r_bindings[p_pattern->bind_name] = p_node_to_match;
            r_condition = _make_constant(true);
            break;
        case PatternNode::PATTERN_WILDCARD:
        case PatternNode::PATTERN_IGNORE_REST:
            r_condition = _make_constant(true);
            break;
        case PatternNode::PATTERN_ARRAY:
        case PatternNode::PATTERN_DICTIONARY: {
            bool is_array = p_pattern->pattern_type == PatternNode::PATTERN_ARRAY;
            // An array pattern is open when its last element is the one that ignores the rest. A
            // dictionary pattern keeps its parts in dictionary, and a filled array serves just as
            // the sign that it is open.
            bool open_ended = is_array ? (p_pattern->array.size() > 0 &&
                                          p_pattern->array[p_pattern->array.size() - 1]->pattern_type ==
                                              PatternNode::PATTERN_IGNORE_REST)
                                       : p_pattern->array.size() > 0;
            Node *type_check = nullptr;
            Variant::Type wanted = is_array ? Variant::ARRAY : Variant::DICTIONARY;
            if (!value_type.has_type) {
                type_check = type_test(is_array ? "TYPE_ARRAY" : "TYPE_DICTIONARY");
            } else if (value_type.kind != DataType::BUILTIN || value_type.builtin_type != wanted) {
                _set_error(is_array ? "Cannot match an array pattern with a non-array expression."
                                    : "Cannot match an dictionary pattern with a non-dictionary expression.",
                           p_pattern->line);
                return;
            }
            // The element that ignores the rest isn't counted. Two elements followed by it give
            // size() >= 2, while the two alone give size() == 2. For dictionaries the number of
            // entries is compared.
            int64_t length = is_array ? p_pattern->array.size() - (open_ended ? 1 : 0) : p_pattern->dictionary.size();
            Node *length_check = make_op(open_ended ? ON::OP_GREATER_EQUAL : ON::OP_EQUAL,
                                         call_method(p_node_to_match, "size", nullptr), _make_constant(length));
            // The order of the tests matters: size() is asked after the type test, and elements
            // come after the length, so an index isn't read from a value that is of the wrong type
            // or too short.
            Node *result = type_check ? make_op(ON::OP_AND, type_check, length_check) : length_check;
            if (is_array) {
                for (int i = 0; i < p_pattern->array.size(); i++) {
                    // For the element that ignores the rest this index node is built as well, but
                    // its condition is the constant true, so the position is not read.
                    OperatorNode *element = make_op(ON::OP_INDEX, p_node_to_match, _make_constant((int64_t)i));
                    Node *element_check = nullptr;
                    _build_pattern_condition(p_pattern->array[i], element, element_check, r_bindings);
                    // The error has been recorded further down. Returning leaves r_condition null,
                    // which passes the failure up through the nested patterns.
                    if (!element_check) {
                        return;
                    }
                    result = make_op(ON::OP_AND, result, element_check);
                }
            } else {
                // A key without a pattern only has to be present. With one, the presence is tested
                // before the value is read: for a key "a" with the value 1, the entry becomes
                // has("a") and then the test of the element at "a" against 1.
                for (Map<ConstantNode *, PatternNode *>::Element *e = p_pattern->dictionary.front(); e; e = e->next()) {
                    Node *entry_check = call_method(p_node_to_match, "has", e->key());
                    if (e->get()) {
                        OperatorNode *element = make_op(ON::OP_INDEX, p_node_to_match, e->key());
                        Node *value_check = nullptr;
                        _build_pattern_condition(e->get(), element, value_check, r_bindings);
                        if (!value_check) {
                            return;
                        }
                        entry_check = make_op(ON::OP_AND, entry_check, value_check);
                    }
                    result = make_op(ON::OP_AND, result, entry_check);
                }
            }
            r_condition = result;
        } break;
    }
}

// Turns each branch into one condition and a body, stored in compiled_branches. The conditions
// don't repeat the subject expression but refer to a placeholder named #match_value, so the
// subject's value must be available under that name when they run. The match node is extended in
// place, so this must run once for each match.
void VXScriptParser::_transform_match_statement(MatchNode *p_match) {
    IdentifierNode *id = alloc_node<IdentifierNode>();
    id->name = "#match_value";
    id->line = p_match->line;
    // A single identifier is shared by the conditions of all branches and carries the subject's
    // type. If that is unknown, the pattern tests fall back to checks at run time.
    id->datatype = _reduce_node_type(p_match->subject);
    if (has_error) {
        return;
    }

    for (int b = 0; b < p_match->branches.size(); b++) {
        PatternBranchNode *branch = p_match->branches[b];
        Map<StringName, Node *> bindings;
        Node *condition = nullptr;
        for (int p = 0; p < branch->patterns.size(); p++) {
            Map<StringName, Node *> pattern_bindings;
            Node *test = nullptr;
            _build_pattern_condition(branch->patterns[p], id, test, pattern_bindings);
            if (!test) {
                return;
            }
            // With several patterns the branch runs if one of them fits, and a name bound in one
            // would have no value when another matched.
            if (branch->patterns.size() > 1 && !pattern_bindings.empty()) {
                _set_error("Multipatterns can't contain bindings");
                return;
            }
            // Replacing the earlier set loses nothing, because with more than one pattern the sets
            // are empty.
            bindings = pattern_bindings;
            DataType bool_type = builtin_type_of(Variant::BOOL);
            bool_type.is_constant = true;
            // The generated test isn't passed to _reduce_node_type here, so its type is set by
            // hand.
            test->set_datatype(bool_type);
            if (!condition) {
                condition = test;
            } else {
                // Joins the patterns from left to right: for three of them the result is (first or
                // second) or third.
                OperatorNode *either = alloc_node<OperatorNode>();
                either->op = ON::OP_OR;
                either->arguments.push_back(condition);
                either->arguments.push_back(test);
                condition = either;
            }
        }

        for (Map<StringName, Node *>::Element *e = bindings.front(); e; e = e->next()) {
            // The variable must already have been declared in the branch body; here it just gets
            // its value and type.
            Map<StringName, LocalVarNode *>::Element *v = branch->body->variables.find(e->key());
            if (!v) {
                _set_error("Parser bug: missing pattern bind variable.", branch->line);
                ERR_FAIL();
            }
            LocalVarNode *lv = v->get();
            lv->initializer = e->get();
            lv->datatype = e->get()->get_datatype();
            lv->assignment_count++;
            IdentifierNode *target = alloc_node<IdentifierNode>();
            target->name = lv->name;
            target->datatype = lv->datatype;
            // Ties the name to the variable of the branch body, so the lookup doesn't take it for
            // an argument or member of the same name.
            target->declaring_block = branch->body;
            OperatorNode *assign = alloc_node<OperatorNode>();
            assign->op = ON::OP_ASSIGN;
            assign->arguments.push_back(target);
            assign->arguments.push_back(e->get());
            lv->assignment = assign;
            // Both are inserted at the front, the assignment first, so the declaration ends up
            // before it and both before the code of the branch. They share the value node, by
            // which _check_block_types recognizes the assignment as belonging to the declaration.
            if (branch->body->statements.insert(0, assign) != OK || branch->body->statements.insert(0, lv) != OK) {
                _set_error("Out of memory."); // reported by the list as well
                return;
            }
        }

        // The branches are appended in source order, so an earlier branch stays ahead of a later
        // one whose pattern also fits.
        MatchNode::CompiledBranch compiled;
        compiled.condition = condition;
        compiled.body = branch->body;
        p_match->compiled_branches.push_back(compiled);
    }
}
