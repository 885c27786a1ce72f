#ifndef VEXEL_CLASS_DB_H
#define VEXEL_CLASS_DB_H

// ClassDB: the table of engine classes. Only the entry that class registration calls exists so far;
// it keeps nothing, so every class's one-time registration runs through its real path (parents
// first, once) and the table can be filled in behind this call without touching the classes.

#include "core/string_name.h"

class ClassDB {
public:
    // Records a class under its parent's name (empty for a root class). Keeps nothing yet.
    static void _add_class2(const StringName &p_class, const StringName &p_inherits) {
        (void)p_class;
        (void)p_inherits;
    }
};

#endif // VEXEL_CLASS_DB_H
