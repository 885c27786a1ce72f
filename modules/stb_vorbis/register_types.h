/*
 * Declares the start-up and shutdown calls of the Ogg Vorbis module.
 */
#ifndef VEXEL_STB_VORBIS_REGISTER_TYPES_H
#define VEXEL_STB_VORBIS_REGISTER_TYPES_H

void register_stb_vorbis_types();
void unregister_stb_vorbis_types();

#endif // VEXEL_STB_VORBIS_REGISTER_TYPES_H
