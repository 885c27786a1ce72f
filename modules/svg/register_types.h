/*
 * Declares the calls that add and remove the SVG loader.
 */
#ifndef VEXEL_SVG_REGISTER_TYPES_H
#define VEXEL_SVG_REGISTER_TYPES_H

void register_svg_types();
void unregister_svg_types();

#endif // VEXEL_SVG_REGISTER_TYPES_H
