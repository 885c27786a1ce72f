#ifndef VEXEL_REGISTER_SCENE_TYPES_H
#define VEXEL_REGISTER_SCENE_TYPES_H

// Scene start-up and shut-down: the scene name table first, then the scene classes in their fixed
// order. Start-up calls it after the core types and the servers; the scene classes' own settings
// (node naming) are defined here, so the project settings must exist.

void register_scene_types();
void unregister_scene_types();

#endif // VEXEL_REGISTER_SCENE_TYPES_H
