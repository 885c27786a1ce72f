/*
 * Declares the regex module's pair of hooks called by register_module_types and
 * unregister_module_types.
 */
#ifndef VEXEL_REGEX_REGISTER_TYPES_H
#define VEXEL_REGEX_REGISTER_TYPES_H

void register_regex_types();
void unregister_regex_types();

#endif // VEXEL_REGEX_REGISTER_TYPES_H
