#ifndef VEXEL_PLUGINSCRIPT_REGISTER_TYPES_H
#define VEXEL_PLUGINSCRIPT_REGISTER_TYPES_H

#include "core/error/error_list.h"
#include "modules/vxnative/include/vexel_pluginscript_api.h"

// Registers PluginScript and enters the registration function in the pluginscript extension of
// the native function table. With the native-extension module's start-up.
[[nodiscard]] Error register_pluginscript_types();
// Takes down every language libraries registered, in registration order: out of the script
// server, its loader and saver out of the registries, then deleted (its scripts are detached).
void unregister_pluginscript_types();

// The pluginscript extension's one function: checks the record and registers a new language.
extern "C" void vexel_pluginscript_register_language(const vexel_pluginscript_language_desc *p_desc);

#endif // VEXEL_PLUGINSCRIPT_REGISTER_TYPES_H
