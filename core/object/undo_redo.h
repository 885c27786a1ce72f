#ifndef VEXEL_UNDO_REDO_H
#define VEXEL_UNDO_REDO_H

// UndoRedo: a linear history of named actions. An action is recorded between create_action and
// commit_action as two lists of operations on other objects: the do list (run when the action is
// done or redone) and the undo list (run when it is undone). Operations are method calls by name,
// property sets by name, and reference records, which run nothing but decide which objects the
// history deletes once the action that names them can no longer be undone or redone.
//
// Targets are named by instance id, so an object freed meanwhile is skipped; a target that is a
// Reference is also held by the operation and so lives at least as long as it.
//
// Recording nests: create_action/commit_action pairs inside an open action add to the outermost one,
// whose closing commit runs its do list. An action created again with the same name within 800 ms
// of its creation or last merge merges into it when a merge mode other than MERGE_DISABLE is asked.
//
// `version` changes with the recorded state: +1 per redo (commits included), -1 per undo, +1 for
// clear_history(true); committing a merged action leaves it as it was. Undoing back to a state gives
// its earlier value back.
//
// Threads: none. Every call runs on the caller's thread, one thread at a time; the recorded methods
// and setters run synchronously inside commit_action, redo and undo.

#include "core/templates/list.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/templates/vector.h"

class UndoRedo : public Object {
    VXCLASS(UndoRedo, Object);

public:
    enum MergeMode : int { // fixed: scripts may pass any int
        MERGE_DISABLE = 0, // never merge
        MERGE_ENDS = 1,    // merge, keeping the first recording's undo list and the last one's do list
        MERGE_ALL = 2,     // merge, keeping both lists whole
    };

    enum {
        MAX_ARGS = 8,            // method arguments an operation stores
        MERGE_WINDOW_MSEC = 800, // a same-named repeat younger than this merges
    };

private:
    struct Operation {
        enum Kind {
            KIND_METHOD = 0,
            KIND_PROPERTY = 1,
            KIND_REFERENCE = 2, // runs nothing; deletes or releases its target when discarded
        };

        Kind kind = KIND_METHOD;
        Ref<Reference> reference; // the target when it is a Reference; empty otherwise
        ObjectID object_id = 0;
        String name; // method or property; empty for KIND_REFERENCE
        Variant args[MAX_ARGS];
        // Arguments a method call passes, Nil ones included: a Nil argument is a value like any
        // other, not the end of the list. A property's value is args[0].
        int argcount = 0;
    };

    struct Action {
        String name;
        List<Operation> do_list;     // run in insertion order by redo
        List<Operation> undo_list;   // run in insertion order (not reversed) by undo
        uint64_t last_tick_msec = 0; // creation or last merge; always a 32-bit value
    };

    Vector<Action> actions;      // oldest first
    int32_t current_action = -1; // the last done action; -1 when none is done
    int32_t action_level = 0;    // open create_action calls; 0 when nothing is being recorded
    MergeMode pending_merge_mode = MERGE_DISABLE;
    bool merge_pending = false; // from a merging create_action to the commit that closes it
    uint64_t version = 1;
    int32_t commit_depth = 0; // commit_action calls running their action

    // Appends an operation on p_object to the do or undo list of the action being recorded; the
    // callers have checked that one is.
    void _add_operation(bool p_undo, Object *p_object, Operation::Kind p_kind, const String &p_name,
                        const Variant **p_args, int p_argcount);
    // Runs the list from p_first on, front to back; a failed call is reported and the rest still run.
    void _process_operation_list(const List<Operation>::Element *p_first);
    // Releases a reference record's Reference, or deletes its plain target if it still exists.
    static void _release_reference_operation(Operation &r_operation);
    // Releases the reference records of the do lists of the undone actions, then drops those actions.
    void _discard_redo_actions();

    // Script forms of add_do_method and add_undo_method: (object, method, any values).
    Variant _add_do_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _add_undo_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _add_method_vararg(bool p_undo, const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
    static void _bind_methods();

    // The clock of the merge rule: OS::get_ticks_msec cut to 32 bits, or 0 without an OS.
    virtual uint64_t _get_tick_msec() const;

public:
    // Opens an action, or one more nested level (whose name and mode are then ignored).
    void create_action(const String &p_name, MergeMode p_mode = MERGE_DISABLE);

    // Method operations. The engine form passes the arguments up to the last non-Nil one (Nil ones
    // before it included); the pointer form passes exactly p_argcount (at most MAX_ARGS are kept).
    void add_do_method(Object *p_object, const String &p_method, const Variant &p_arg1 = Variant(),
                       const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
                       const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant(),
                       const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(),
                       const Variant &p_arg8 = Variant());
    void add_undo_method(Object *p_object, const String &p_method, const Variant &p_arg1 = Variant(),
                         const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
                         const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant(),
                         const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(),
                         const Variant &p_arg8 = Variant());
    void add_do_method(Object *p_object, const String &p_method, const Variant **p_args, int p_argcount);
    void add_undo_method(Object *p_object, const String &p_method, const Variant **p_args, int p_argcount);
    void add_do_property(Object *p_object, const String &p_property, const Variant &p_value);
    void add_undo_property(Object *p_object, const String &p_property, const Variant &p_value);
    // The object is deleted (a Reference: released) when the action is discarded while undone.
    void add_do_reference(Object *p_object);
    // The object is deleted (a Reference: released) when the action leaves the history while done.
    void add_undo_reference(Object *p_object);

    // Closes a level; the outermost close runs the action's do list (see is_commiting_action).
    void commit_action();
    bool is_commiting_action() const { return commit_depth > 0; }

    // False (nothing run, nothing emitted) when there is nothing to redo or undo, or while recording.
    bool redo();
    bool undo();
    String get_current_action_name() const;

    // Empties the history, deleting or releasing what its reference records name. Refused while
    // recording.
    void clear_history(bool p_increase_version = true);

    bool has_undo() const { return current_action >= 0; }
    bool has_redo() const { return (current_action + 1) < actions.size(); }
    uint64_t get_version() const { return version; }

    UndoRedo() {}
    ~UndoRedo() override;
};

VARIANT_ENUM_CAST(UndoRedo::MergeMode)

#endif // VEXEL_UNDO_REDO_H
