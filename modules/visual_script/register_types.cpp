#include "modules/visual_script/register_types.h"

#include "core/object/class_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"

void register_visual_script_types() {
    ClassDB::register_class<VisualScript>();
    ClassDB::register_virtual_class<VisualScriptNode>();
    ClassDB::register_class<VisualScriptFunction>();
    ClassDB::register_class<VisualScriptVariableGet>();
    ClassDB::register_class<VisualScriptVariableSet>();
}

void unregister_visual_script_types() {
}
