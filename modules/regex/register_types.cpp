/*
 * Registers the two regex classes with the class database; unregistering does nothing.
 */
#include "modules/regex/register_types.h"

#include "core/object/class_db.h"
#include "modules/regex/regex.h"

void register_regex_types() {
    ClassDB::register_class<RegExMatch>();
    ClassDB::register_class<RegEx>();
}

void unregister_regex_types() {}
