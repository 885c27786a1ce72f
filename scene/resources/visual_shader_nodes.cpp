#include "scene/resources/visual_shader_nodes.h"

// ---- Constants, uniforms, texture sampling and texture uniforms ----------------------------



// ---- End of constants, uniforms and textures -------------------------------------------------


// ---- Operators, conditionals and comparisons, functions, vector math -------------------------



// ---- End of operators and math ---------------------------------------------------------------
