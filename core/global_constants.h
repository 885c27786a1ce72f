#ifndef VEXEL_GLOBAL_CONSTANTS_H
#define VEXEL_GLOBAL_CONSTANTS_H

// The named integers every script sees without a class prefix (sides, alignment, keys, buttons,
// joypad, MIDI, error codes, property hints and usages, method flags, Variant types and operators).
//
// One process-wide static table, shown by register_global_constants during the core start-up and
// hidden by unregister_global_constants at shut-down; it does not change in between, so it is read
// from any thread without a lock. Entries keep their registration order and are addressed by that
// index (scripts and the visual script node store the index). Names are unique; values are not.

#include "core/typedefs.h"

class GlobalConstants {
public:
    // 0 before registration and after shut-down.
    static int get_global_constant_count();
    // The entry's name, a static text that lives for the whole process. An index outside
    // 0 .. count - 1 reports and gives null.
    static const char *get_global_constant_name(int p_idx);
    // The entry's value. An index outside 0 .. count - 1 reports and gives 0.
    static int get_global_constant_value(int p_idx);
};

// Shows every entry of the static table, in its fixed order; run once, by register_core_types.
void register_global_constants();
// Hides the table again (count 0); run by unregister_core_types.
void unregister_global_constants();

#endif // VEXEL_GLOBAL_CONSTANTS_H
