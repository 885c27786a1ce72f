#ifndef VEXEL_REGISTER_SERVER_TYPES_H
#define VEXEL_REGISTER_SERVER_TYPES_H

// Server classes with the class database, the servers this build offers with their managers, and
// the server singletons published to scripts by name.

class Physics2DServer;
class PhysicsServer;

void register_server_types();
void unregister_server_types();
// Publishes every server that exists ("VisualServer", "AudioServer", "PhysicsServer", ...).
void register_server_singletons();

// The built-in physics servers' factories, registered as "VexelPhysics". The 2D one reads
// "physics/2d/thread_model" (default 1): 0 the server alone, 1 behind the command-queue wrapper on
// the calling thread, any other value behind the wrapper on a thread of its own.
Physics2DServer *_create_physics_2d_server_callback();
PhysicsServer *_create_physics_server_callback();

#endif // VEXEL_REGISTER_SERVER_TYPES_H
