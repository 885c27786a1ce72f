/*
 * Declares the module's hooks: registering adds the MP3 classes to ClassDB, unregistering does
 * nothing.
 */
#ifndef VEXEL_MINIMP3_REGISTER_TYPES_H
#define VEXEL_MINIMP3_REGISTER_TYPES_H

void register_minimp3_types();
void unregister_minimp3_types();

#endif // VEXEL_MINIMP3_REGISTER_TYPES_H
