/*
 * Declares the paired calls that add and remove the JPEG loader.
 */
#ifndef VEXEL_JPG_REGISTER_TYPES_H
#define VEXEL_JPG_REGISTER_TYPES_H

void register_jpg_types();
void unregister_jpg_types();

#endif // VEXEL_JPG_REGISTER_TYPES_H
