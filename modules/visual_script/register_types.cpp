/*
 * Brings the visual scripting module up and takes it down again. Start-up creates the language
 * object, makes it known to the script registry, registers the classes with ClassDB and then fills
 * the list of node factories. Shutdown goes the other way, releasing the node entries before the
 * language is removed and deleted. Both functions share one static pointer to the language.
 */
#include "modules/visual_script/register_types.h"

#include "core/object/class_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"

// Owned by this pair of functions: created by the first, deleted by the second, and null outside
// that span.
static VisualScriptLanguage *visual_script_language = nullptr;

void register_visual_script_types() {
    // Created before the rest because its constructor sets VisualScriptLanguage::singleton, and
    // the factory registration at the end of this function is a call on this object.
    visual_script_language = memnew(VisualScriptLanguage);
    ScriptRegistry::register_language(visual_script_language);

    ClassDB::register_class<VisualScript>();
    // The two classes registered as virtual, this one and VisualScriptLists, are bases: ClassDB
    // knows them by name, but they are not meant to be instanced directly.
    ClassDB::register_virtual_class<VisualScriptNode>();
    ClassDB::register_class<VisualScriptFunctionState>();
    ClassDB::register_class<VisualScriptFunction>();
    ClassDB::register_virtual_class<VisualScriptLists>();
    ClassDB::register_class<VisualScriptComposeArray>();
    ClassDB::register_class<VisualScriptOperator>();
    ClassDB::register_class<VisualScriptVariableSet>();
    ClassDB::register_class<VisualScriptVariableGet>();
    ClassDB::register_class<VisualScriptConstant>();
    ClassDB::register_class<VisualScriptIndexGet>();
    ClassDB::register_class<VisualScriptIndexSet>();
    ClassDB::register_class<VisualScriptGlobalConstant>();
    ClassDB::register_class<VisualScriptClassConstant>();
    ClassDB::register_class<VisualScriptMathConstant>();
    ClassDB::register_class<VisualScriptBasicTypeConstant>();
    ClassDB::register_class<VisualScriptEngineSingleton>();
    ClassDB::register_class<VisualScriptSceneNode>();
    ClassDB::register_class<VisualScriptSceneTree>();
    ClassDB::register_class<VisualScriptResourcePath>();
    ClassDB::register_class<VisualScriptSelf>();
    ClassDB::register_class<VisualScriptCustomNode>();
    ClassDB::register_class<VisualScriptSubCall>();
    ClassDB::register_class<VisualScriptComment>();
    ClassDB::register_class<VisualScriptConstructor>();
    ClassDB::register_class<VisualScriptLocalVar>();
    ClassDB::register_class<VisualScriptLocalVarSet>();
    ClassDB::register_class<VisualScriptInputAction>();
    ClassDB::register_class<VisualScriptDeconstruct>();
    ClassDB::register_class<VisualScriptPreload>();
    ClassDB::register_class<VisualScriptTypeCast>();
    ClassDB::register_class<VisualScriptFunctionCall>();
    ClassDB::register_class<VisualScriptPropertySet>();
    ClassDB::register_class<VisualScriptPropertyGet>();
    ClassDB::register_class<VisualScriptEmitSignal>();
    ClassDB::register_class<VisualScriptReturn>();
    ClassDB::register_class<VisualScriptCondition>();
    ClassDB::register_class<VisualScriptWhile>();
    ClassDB::register_class<VisualScriptIterator>();
    ClassDB::register_class<VisualScriptSequence>();
    ClassDB::register_class<VisualScriptSwitch>();
    ClassDB::register_class<VisualScriptSelect>();
    ClassDB::register_class<VisualScriptYield>();
    ClassDB::register_class<VisualScriptYieldSignal>();
    ClassDB::register_class<VisualScriptBuiltinFunc>();
    ClassDB::register_class<VisualScriptExpression>();

    // The factory entries come after the class registrations, so a factory does not create a node
    // whose class ClassDB has not met.
    register_node_entries();
    register_function_node_entries();
    register_visual_script_builtin_func_node();
    register_flow_control_node_entries();
    register_visual_script_yield_nodes();
    // The factory ignores the name it is called with, since it serves one entry only. It returns
    // the new node as a reference to the base type, which is what the factory signature asks for.
    visual_script_language->add_register_func("operators/expression", [](const String &p_name) {
        (void)p_name;
        Ref<VisualScriptExpression> node;
        node.instance();
        return Ref<VisualScriptNode>(node);
    });
}

void unregister_visual_script_types() {
    unregister_node_entries();
    if (visual_script_language) {
        // The registry lets go of the language before it is deleted, so it keeps no pointer to
        // freed memory. Clearing the pointer afterwards makes a second call skip this block.
        ScriptRegistry::remove_language(visual_script_language);
        memdelete(visual_script_language);
        visual_script_language = nullptr;
    }
}
