#include "modules/visual_script/register_types.h"

#include "core/object/class_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"

static VisualScriptLanguage *visual_script_language = nullptr;

void register_visual_script_types() {
    visual_script_language = memnew(VisualScriptLanguage);
    ScriptRegistry::register_language(visual_script_language);

    ClassDB::register_class<VisualScript>();
    ClassDB::register_virtual_class<VisualScriptNode>();
    ClassDB::register_class<VisualScriptFunction>();
    ClassDB::register_class<VisualScriptVariableGet>();
    ClassDB::register_class<VisualScriptVariableSet>();
    ClassDB::register_class<VisualScriptReturn>();
    ClassDB::register_class<VisualScriptCondition>();
    ClassDB::register_class<VisualScriptWhile>();
    ClassDB::register_class<VisualScriptIterator>();
    ClassDB::register_class<VisualScriptSequence>();
    ClassDB::register_class<VisualScriptSwitch>();
    ClassDB::register_class<VisualScriptLocalVar>();
    ClassDB::register_class<VisualScriptLocalVarSet>();
    ClassDB::register_class<VisualScriptOperator>();
    ClassDB::register_class<VisualScriptSelect>();
    register_node_entries();
    register_flow_control_node_entries();
    ClassDB::register_class<VisualScriptYield>();
    ClassDB::register_class<VisualScriptYieldSignal>();
    register_visual_script_yield_nodes();
    ClassDB::register_class<VisualScriptFunctionCall>();
    ClassDB::register_class<VisualScriptPropertyGet>();
    ClassDB::register_class<VisualScriptFunctionState>();
    register_function_node_entries();
}

void unregister_visual_script_types() {
    if (visual_script_language) {
        ScriptRegistry::remove_language(visual_script_language);
        memdelete(visual_script_language);
        visual_script_language = nullptr;
    }
}
