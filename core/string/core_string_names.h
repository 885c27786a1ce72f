#ifndef VEXEL_CORE_STRING_NAMES_H
#define VEXEL_CORE_STRING_NAMES_H

// Names the object model, the script languages and Variant member access compare against on hot
// paths, interned once so that a comparison is a pointer test instead of building a name again.
//
// One process-wide instance: created by register_core_types after the name table is set up and
// freed by unregister_core_types before the name table is closed. Read-only in between, so any
// thread may read it.

#include "core/string/string_name.h"

class CoreStringNames {
    static CoreStringNames *singleton;

    CoreStringNames();

public:
    // Interns every name below. A second call while the instance exists reports and keeps the first.
    static void create();
    // Deletes the instance; nothing to do when there is none.
    static void free();
    // Null outside the span between create and free.
    _FORCE_INLINE_ static CoreStringNames *get_singleton() { return singleton; }

    // Each field holds the text it is named after; the texts that cannot be identifiers as they are
    // ("free" is taken by the function above; names with two underscores are reserved in C++) are
    // given in the comments.
    StringName _free; // "free"
    StringName changed;
    StringName _meta; // "__meta__"
    StringName script;
    StringName script_changed;
    StringName _pdcdata; // "___pdcdata"
    StringName _getvar;  // "__getvar"
    StringName _iter_init;
    StringName _iter_next;
    StringName _iter_get;
    StringName get_rid;
    StringName _to_string;
    StringName _custom_features;

    StringName x;
    StringName y;
    StringName z;
    StringName w;
    StringName r;
    StringName g;
    StringName b;
    StringName a;
    StringName position;
    StringName size;
    StringName end;
    StringName basis;
    StringName origin;
    StringName normal;
    StringName d;
    StringName h;
    StringName s;
    StringName v;
    StringName r8;
    StringName g8;
    StringName b8;
    StringName a8;
};

#endif // VEXEL_CORE_STRING_NAMES_H
