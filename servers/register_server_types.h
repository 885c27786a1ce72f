#ifndef VEXEL_REGISTER_SERVER_TYPES_H
#define VEXEL_REGISTER_SERVER_TYPES_H

// Server classes with the class database, the servers this build offers with their managers, and
// the server singletons published to scripts by name.

void register_server_types();
void unregister_server_types();
// Publishes every server that exists ("VisualServer", "AudioServer", "PhysicsServer", ...).
void register_server_singletons();

#endif // VEXEL_REGISTER_SERVER_TYPES_H
