/*
 * Declares the WebP module's register and unregister entry points.
 */
#ifndef VEXEL_WEBP_REGISTER_TYPES_H
#define VEXEL_WEBP_REGISTER_TYPES_H

void register_webp_types();
void unregister_webp_types();

#endif // VEXEL_WEBP_REGISTER_TYPES_H
