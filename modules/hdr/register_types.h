/*
 * Declares the paired calls that add and remove the HDR loader.
 */
#ifndef VEXEL_HDR_REGISTER_TYPES_H
#define VEXEL_HDR_REGISTER_TYPES_H

void register_hdr_types();
void unregister_hdr_types();

#endif // VEXEL_HDR_REGISTER_TYPES_H
