#ifndef VEXEL_VISUAL_SHADER_NODES_H
#define VEXEL_VISUAL_SHADER_NODES_H

// The built-in visual shader nodes that write code: constants, uniforms and texture sampling
// first, then operators, conditionals, functions and vector math. Each node names its ports and
// writes its part of the shader text from the variable names the generator hands it.

#include "scene/resources/visual_shader.h"

// ---- Constants, uniforms, texture sampling and texture uniforms ----------------------------



// ---- End of constants, uniforms and textures -------------------------------------------------


// ---- Operators, conditionals and comparisons, functions, vector math -------------------------



// ---- End of operators and math ---------------------------------------------------------------

#endif // VEXEL_VISUAL_SHADER_NODES_H
