/*
 * Declares the calls that add the TGA loader to ImageLoader and remove it.
 */
#ifndef VEXEL_TGA_REGISTER_TYPES_H
#define VEXEL_TGA_REGISTER_TYPES_H

void register_tga_types();
void unregister_tga_types();

#endif // VEXEL_TGA_REGISTER_TYPES_H
