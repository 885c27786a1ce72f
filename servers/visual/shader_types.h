#ifndef VEXEL_SHADER_TYPES_H
#define VEXEL_SHADER_TYPES_H

// ShaderTypes: the vocabulary of the shading language per shader mode (spatial, canvas item,
// particles): the built-in variables each stage function sees, with their data types and whether
// they are read-only, and the render-mode keywords each mode accepts, in their order. Made once when
// the server classes are registered; data only. The function "global" of a mode holds what every
// function of the mode sees.

#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"

class ShaderTypes {
public:
    // The shading language's data type codes that occur in the table.
    enum DataType : int {
        TYPE_BOOL = 1,
        TYPE_INT = 5,
        TYPE_UINT = 9,
        TYPE_FLOAT = 13,
        TYPE_VEC2 = 14,
        TYPE_VEC3 = 15,
        TYPE_VEC4 = 16,
        TYPE_MAT4 = 19,
        TYPE_SAMPLER2D = 20,
    };
    struct BuiltIn {
        int type = 0; // a DataType code
        bool constant = false; // read-only
    };
    struct FunctionInfo {
        Map<StringName, BuiltIn> built_ins;
        bool allows_discard = false;
        bool is_entry_point = false;
    };
    struct ModeInfo {
        Map<StringName, FunctionInfo> functions;
        Vector<StringName> modes; // render-mode keywords, in order
    };

    static ShaderTypes *get_singleton() { return singleton; }

    // The render modes of a shader mode (a VisualServer::ShaderMode value); empty for another value.
    const Vector<StringName> &get_modes(int p_mode);
    // The stage functions of a shader mode; empty for another value.
    const Map<StringName, FunctionInfo> &get_functions(int p_mode);
    // "spatial", "canvas_item" and "particles".
    const Set<String> &get_types() const { return shader_types; }

    // Fills the table and becomes the singleton.
    ShaderTypes();
    ~ShaderTypes();
    ShaderTypes(const ShaderTypes &) = delete;
    ShaderTypes &operator=(const ShaderTypes &) = delete;

private:
    static ShaderTypes *singleton;
    Map<int, ModeInfo> shader_modes;
    Set<String> shader_types;
};

#endif // VEXEL_SHADER_TYPES_H
