/*
 * Records pairs of do and undo operations as actions and replays them by moving current_action
 * along the actions vector. create_action leaves the action being recorded just past
 * current_action, the slot where redo looks for its next action, so the add forms fill it and the
 * outermost commit_action runs it simply by calling redo. undo runs the undo list and steps back.
 * Creating a new action first drops whatever was undone, and clear_history drops everything; both
 * settle the reference records as they go. action_level ties these together: adding needs it above
 * 0, while redo, undo and clear_history refuse to work until it is back at 0.
 */
#include "core/object/undo_redo.h"

#include "core/os/os.h"

// The checks every add form makes, in this order, reported from the form itself.
#define UNDO_REDO_CHECK_RECORDING()                                                                                    \
    ERR_FAIL_COND(p_object == nullptr);                                                                                \
    ERR_FAIL_COND(action_level <= 0);                                                                                  \
    ERR_FAIL_COND((current_action + 1) >= actions.size())

// A merged MERGE_ENDS action keeps the undo list of its first recording.
#define UNDO_REDO_SKIP_UNDO_OF_MERGED_ENDS()                                                                           \
    if (pending_merge_mode == MERGE_ENDS) {                                                                            \
        return;                                                                                                        \
    }

// The arguments up to the last non-Nil one: the defaults of the engine form are Nil, and an
// explicit Nil before a real argument is passed on as given.
static int _count_given_arguments(const Variant **p_args) {
    // Counts down from the end and stops at the first non-Nil value, so inner Nils survive: (5,
    // Nil, 7) gives 3, (5, Nil) gives 1 and no arguments give 0. A caller that must pass a
    // trailing Nil has to use the pointer form.
    int count = UndoRedo::MAX_ARGS;
    while (count > 0 && p_args[count - 1]->get_type() == Variant::NIL) {
        count--;
    }
    return count;
}

// -- Recording --------------------------------------------------------------------------------------

uint64_t UndoRedo::_get_tick_msec() const {
    // Without an OS each tick is 0, so the age of the last action is 0 too and a same-named
    // mergeable action falls inside the window.
    const OS *os = OS::get_singleton();
    return os ? (uint64_t)(uint32_t)os->get_ticks_msec() : 0;
}

// Starts a recording or deepens the open one. Only a level-0 call looks at the name, the mode and
// the clock; a nested call just raises action_level and so needs its own commit_action.
void UndoRedo::create_action(const String &p_name, MergeMode p_mode) {
    const uint64_t tick = _get_tick_msec();

    if (action_level > 0) {
        action_level++;
        return;
    }

    // Must come before the merge test: it makes the last element of actions the current one, so
    // the test below compares against the action that is done now and not against an undone one.
    _discard_redo_actions();

    // The sum is made in 64 bits, so it cannot wrap. With a last tick of 1000, a repeat at 1799
    // merges (1800 > 1799) and one at 1800 starts a new action. Since a merge also renews
    // last_tick_msec, a steady run of repeats can keep merging far beyond 800 ms in total.
    const int last = actions.size() - 1;
    if (p_mode != MERGE_DISABLE && last >= 0 && actions[last].name == p_name &&
        actions[last].last_tick_msec + MERGE_WINDOW_MSEC > tick) {
        // The last action is undone again so that it receives the new operations.
        current_action = last - 1;
        Action &action = actions.write[last];
        // Only MERGE_ENDS empties the do list. Any other value that got here, including an
        // unlisted integer from a script, behaves like MERGE_ALL and appends to both lists.
        if (p_mode == MERGE_ENDS) {
            while (List<Operation>::Element *E = action.do_list.front()) {
                if (E->get().kind == Operation::KIND_REFERENCE) {
                    _release_reference_operation(E->get());
                }
                // The release above works on the element's own operation, so the element may only
                // be erased after it.
                action.do_list.erase(E);
            }
        }
        action.last_tick_msec = tick;
        merge_pending = true;
        pending_merge_mode = p_mode;
    } else {
        Action action;
        action.name = p_name;
        action.last_tick_msec = tick;
        // current_action is left alone, so the new action sits at current_action + 1 and
        // commit_action's redo will pick it up.
        actions.push_back(action);
        // commit_action does not reset this mode, so without this line a fresh action after a
        // MERGE_ENDS one would lose its undo operations.
        pending_merge_mode = MERGE_DISABLE;
    }

    action_level++;
}

// Copies everything it needs: argument values go into the operation, and the target is kept as an
// id, plus a counted hold if it is a Reference. Callers may therefore pass pointers to temporaries
// or locals.
void UndoRedo::_add_operation(bool p_undo, Object *p_object, Operation::Kind p_kind, const String &p_name,
                              const Variant **p_args, int p_argcount) {
    Operation operation;
    operation.kind = p_kind;
    operation.object_id = p_object->get_instance_id();
    if (Reference *reference = Object::cast_to<Reference>(p_object)) {
        operation.reference = Ref<Reference>(reference);
    }
    operation.name = p_name;
    operation.argcount = MIN(p_argcount, (int)MAX_ARGS);
    for (int i = 0; i < operation.argcount; i++) {
        operation.args[i] = *p_args[i];
    }

    // A new action and a merged one are both at this index: with three done actions current_action
    // is 2 and a new one is at 3, while merging into the third moves current_action to 1 and
    // reopens index 2.
    Action &action = actions.write[current_action + 1];
    (p_undo ? action.undo_list : action.do_list).push_back(operation);
}

void UndoRedo::add_do_method(Object *p_object, const String &p_method, const Variant **p_args, int p_argcount) {
    UNDO_REDO_CHECK_RECORDING();
    ERR_FAIL_COND(p_argcount < 0 || (p_argcount > 0 && p_args == nullptr));
    _add_operation(false, p_object, Operation::KIND_METHOD, p_method, p_args, p_argcount);
}

void UndoRedo::add_undo_method(Object *p_object, const String &p_method, const Variant **p_args, int p_argcount) {
    UNDO_REDO_CHECK_RECORDING();
    // Stands after the recording checks and before the argument check, so a misplaced call is
    // still reported during such a merge, but bad arguments are ignored along with the operation.
    UNDO_REDO_SKIP_UNDO_OF_MERGED_ENDS();
    ERR_FAIL_COND(p_argcount < 0 || (p_argcount > 0 && p_args == nullptr));
    _add_operation(true, p_object, Operation::KIND_METHOD, p_method, p_args, p_argcount);
}

void UndoRedo::add_do_method(Object *p_object, const String &p_method, const Variant &p_arg1, const Variant &p_arg2,
                             const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
                             const Variant &p_arg7, const Variant &p_arg8) {
    // Pointers to the parameters are enough, because the values are copied before this call
    // returns.
    const Variant *args[MAX_ARGS] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    add_do_method(p_object, p_method, args, _count_given_arguments(args));
}

void UndoRedo::add_undo_method(Object *p_object, const String &p_method, const Variant &p_arg1, const Variant &p_arg2,
                               const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5,
                               const Variant &p_arg6, const Variant &p_arg7, const Variant &p_arg8) {
    const Variant *args[MAX_ARGS] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    add_undo_method(p_object, p_method, args, _count_given_arguments(args));
}

void UndoRedo::add_do_property(Object *p_object, const String &p_property, const Variant &p_value) {
    UNDO_REDO_CHECK_RECORDING();
    // The count is fixed at 1, so a Nil value is stored and later set like any other, with no
    // trimming as in the engine form for methods.
    const Variant *args[1] = {&p_value};
    _add_operation(false, p_object, Operation::KIND_PROPERTY, p_property, args, 1);
}

void UndoRedo::add_undo_property(Object *p_object, const String &p_property, const Variant &p_value) {
    UNDO_REDO_CHECK_RECORDING();
    UNDO_REDO_SKIP_UNDO_OF_MERGED_ENDS();
    const Variant *args[1] = {&p_value};
    _add_operation(true, p_object, Operation::KIND_PROPERTY, p_property, args, 1);
}

void UndoRedo::add_do_reference(Object *p_object) {
    UNDO_REDO_CHECK_RECORDING();
    _add_operation(false, p_object, Operation::KIND_REFERENCE, String(), nullptr, 0);
}

void UndoRedo::add_undo_reference(Object *p_object) {
    UNDO_REDO_CHECK_RECORDING();
    // When this returns, no record is made: this call gives the history neither a hold on p_object
    // nor a reason to delete it.
    UNDO_REDO_SKIP_UNDO_OF_MERGED_ENDS();
    _add_operation(true, p_object, Operation::KIND_REFERENCE, String(), nullptr, 0);
}

void UndoRedo::commit_action() {
    ERR_FAIL_COND(action_level <= 0);
    // Has to drop to 0 before redo is called, since redo refuses to run while a level is open.
    action_level--;
    if (action_level > 0) {
        return; // a nested level closed; the outermost one runs the action
    }

    // For example, version 5 goes to 4 here and redo brings it back to 5. A merged action runs its
    // whole do list again, which under MERGE_ALL includes the operations from earlier recordings.
    if (merge_pending) {
        // The redo below counts the merged action once more: the state is the one it was.
        version--;
        merge_pending = false;
    }

    // A counter and not a flag, because a recorded method may create and commit an action of its
    // own; the inner commit must not end the outer one's committing state.
    commit_depth++;
    redo();
    commit_depth--;
}

// -- Running ----------------------------------------------------------------------------------------

void UndoRedo::_process_operation_list(const List<Operation>::Element *p_first) {
    for (const List<Operation>::Element *E = p_first; E; E = E->next()) {
        const Operation &operation = E->get();
        // Looked up anew for each operation, as an earlier one in the same list may have freed the
        // target.
        Object *target = ObjectDB::get_instance(operation.object_id);
        if (!target) {
            continue; // freed meanwhile
        }

        switch (operation.kind) {
        case Operation::KIND_METHOD: {
            // These point into the stored operation, which stays alive through both the call and
            // the error description because the caller of this method holds the list.
            const Variant *argptrs[MAX_ARGS];
            for (int i = 0; i < operation.argcount; i++) {
                argptrs[i] = &operation.args[i];
            }
            const StringName method = operation.name;
            Variant::CallError error;
            target->call(method, argptrs, operation.argcount, error); // the result is dropped
            // The call may have freed the target: describe it only if it is still there.
            Object *still = ObjectDB::get_instance(operation.object_id);
            if (error.error != Variant::CallError::CALL_OK && still) {
                ERR_PRINT("Error calling method from signal '" + operation.name +
                          "': " + Variant::describe_call_error(still, method, argptrs, operation.argcount, error));
            }
        } break;
        case Operation::KIND_PROPERTY:
            target->set(StringName(operation.name), operation.args[0]);
            break;
        case Operation::KIND_REFERENCE:
            break;
        }
    }
}

bool UndoRedo::redo() {
    ERR_FAIL_COND_V(action_level > 0, false);
    if ((current_action + 1) >= actions.size()) {
        return false;
    }

    current_action++; // before running: the action being redone is already the current one
    // A shared copy of the history: an operation that changes the history (clears it, say) changes
    // a copy of its own, and the list run here stays alive until it ends.
    const Vector<Action> running = actions;
    _process_operation_list(running[current_action].do_list.front());
    // Raised only after the operations have run, so a recorded method that reads the version sees
    // the earlier value, while handlers of the signal see the new one.
    version++;
    (void)emit_signal("version_changed"); // failed targets are reported by the emission
    return true;
}

// The mirror of redo, except that current_action moves after the list has run: a recorded method
// asking for the current action name gets that of the action being undone.
bool UndoRedo::undo() {
    ERR_FAIL_COND_V(action_level > 0, false);
    if (current_action < 0) {
        return false;
    }

    const Vector<Action> running = actions; // see redo
    _process_operation_list(running[current_action].undo_list.front());
    current_action--;
    version--;
    (void)emit_signal("version_changed"); // failed targets are reported by the emission
    return true;
}

String UndoRedo::get_current_action_name() const {
    ERR_FAIL_COND_V(action_level > 0, "");
    if (current_action < 0) {
        return "";
    }
    return actions[current_action].name;
}

// -- Discarding -------------------------------------------------------------------------------------

void UndoRedo::_release_reference_operation(Operation &r_operation) {
    if (r_operation.reference.is_valid()) {
        r_operation.reference.unref(); // deletes the Reference when this was its last holder
        return;
    }
    // Going through the id makes duplicates harmless: if two records name the same plain object,
    // the first deletes it and the second finds nothing.
    Object *target = ObjectDB::get_instance(r_operation.object_id);
    // A Reference that could not be held belongs to its holders: never deleted from here.
    if (target && !Object::cast_to<Reference>(target)) {
        memdelete(target);
    }
}

void UndoRedo::_discard_redo_actions() {
    if (current_action == actions.size() - 1) {
        return;
    }
    // Only do lists are settled here, because the objects an undone action would bring back can no
    // longer be reached by redo. Objects in its undo reference records are not deleted. With five
    // actions and current_action 2, indexes 3 and 4 are settled and the vector shrinks to 3; with
    // current_action -1 it shrinks to 0.
    for (int i = current_action + 1; i < actions.size(); i++) {
        for (List<Operation>::Element *E = actions.write[i].do_list.front(); E; E = E->next()) {
            if (E->get().kind == Operation::KIND_REFERENCE) {
                _release_reference_operation(E->get());
            }
        }
    }
    ERR_FAIL_COND(actions.resize(current_action + 1) != OK);
}

void UndoRedo::clear_history(bool p_increase_version) {
    ERR_FAIL_COND(action_level > 0);
    // Runs first so that the loop below meets done actions only, whose undo records are the ones
    // to settle.
    _discard_redo_actions();

    // Oldest first, as if each action in turn left the history: their undo lists' reference
    // records name what done actions keep alive.
    for (int i = 0; i < actions.size(); i++) {
        for (List<Operation>::Element *E = actions.write[i].undo_list.front(); E; E = E->next()) {
            if (E->get().kind == Operation::KIND_REFERENCE) {
                _release_reference_operation(E->get());
            }
        }
    }
    actions.clear();
    current_action = -1;

    // Happens even when the history was already empty. With false, the version stays and no signal
    // is sent, although the actions are gone.
    if (p_increase_version) {
        version++;
        (void)emit_signal("version_changed"); // failed targets are reported by the emission
    }
}

UndoRedo::~UndoRedo() {
    clear_history();
}

// -- Script interface -------------------------------------------------------------------------------

Variant UndoRedo::_add_method_vararg(bool p_undo, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    // Tested first, since the checks below read p_args[0] and p_args[1].
    if (p_argcount < 2) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 0;
        return Variant();
    }
    if (p_args[0]->get_type() != Variant::OBJECT) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::OBJECT;
        return Variant();
    }
    if (p_args[1]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 1;
        r_error.expected = Variant::STRING;
        return Variant();
    }
    // Covers the argument shapes only. A null object or a call outside a recording is reported by
    // the add form, and the script still gets CALL_OK.
    r_error.error = Variant::CallError::CALL_OK;

    Object *object = *p_args[0];
    const String method = *p_args[1];
    // Twelve script arguments leave ten values, of which eight are kept. The count is passed on as
    // it is, so trailing Nils from a script do reach the method.
    const int argcount = MIN(p_argcount - 2, (int)MAX_ARGS); // further values are dropped
    if (p_undo) {
        add_undo_method(object, method, p_args + 2, argcount);
    } else {
        add_do_method(object, method, p_args + 2, argcount);
    }
    return Variant();
}

Variant UndoRedo::_add_do_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    return _add_method_vararg(false, p_args, p_argcount, r_error);
}

Variant UndoRedo::_add_undo_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    return _add_method_vararg(true, p_args, p_argcount, r_error);
}

void UndoRedo::_bind_methods() {
    ClassDB::bind_method("create_action", &UndoRedo::create_action, (int)MERGE_DISABLE);
    ClassDB::bind_method("commit_action", &UndoRedo::commit_action);
    ClassDB::bind_method("is_commiting_action", &UndoRedo::is_commiting_action);

    // Only the two fixed parameters are described; the values after them are open in number and
    // type, which is why these two go through the vararg wrappers.
    const MethodInfo do_method("add_do_method", PropertyInfo(Variant::OBJECT, "object"),
                               PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "add_do_method", &UndoRedo::_add_do_method, do_method);
    const MethodInfo undo_method("add_undo_method", PropertyInfo(Variant::OBJECT, "object"),
                                 PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "add_undo_method", &UndoRedo::_add_undo_method, undo_method);

    ClassDB::bind_method("add_do_property", &UndoRedo::add_do_property);
    ClassDB::bind_method("add_undo_property", &UndoRedo::add_undo_property);
    ClassDB::bind_method("add_do_reference", &UndoRedo::add_do_reference);
    ClassDB::bind_method("add_undo_reference", &UndoRedo::add_undo_reference);
    // The trailing value is the script-side default of p_increase_version and should match the one
    // in the C++ declaration, as MERGE_DISABLE does for create_action.
    ClassDB::bind_method("clear_history", &UndoRedo::clear_history, true);
    ClassDB::bind_method("get_current_action_name", &UndoRedo::get_current_action_name);
    ClassDB::bind_method("has_undo", &UndoRedo::has_undo);
    ClassDB::bind_method("has_redo", &UndoRedo::has_redo);
    ClassDB::bind_method("get_version", &UndoRedo::get_version);
    ClassDB::bind_method("redo", &UndoRedo::redo);
    ClassDB::bind_method("undo", &UndoRedo::undo);

    ClassDB::add_signal("UndoRedo", MethodInfo("version_changed"));

    ClassDB::bind_integer_constant("UndoRedo", StringName(), "MERGE_DISABLE", MERGE_DISABLE);
    ClassDB::bind_integer_constant("UndoRedo", StringName(), "MERGE_ENDS", MERGE_ENDS);
    ClassDB::bind_integer_constant("UndoRedo", StringName(), "MERGE_ALL", MERGE_ALL);
}
