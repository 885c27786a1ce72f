/*
 * Declares the paired calls that add and remove the BMP image loader.
 */
#ifndef VEXEL_BMP_REGISTER_TYPES_H
#define VEXEL_BMP_REGISTER_TYPES_H

void register_bmp_types();
void unregister_bmp_types();

#endif // VEXEL_BMP_REGISTER_TYPES_H
