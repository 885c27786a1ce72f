#include "core/register_core_types.h"

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/global_constants.h"
#include "core/io/config_file.h"
#include "core/io/marshalls.h"
#include "core/math/a_star.h"
#include "core/math/random_number_generator.h"
#include "core/math/triangle_mesh.h"
#include "core/object.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "core/string_name.h"

void register_core_types() {
    // The pool first: pooled arrays may be made by anything registered after it.
    MemoryPool::setup();
    StringName::setup();
    register_global_constants();
    CoreStringNames::create();

    // Virtual: the live settings come from start-up, never from a script creating one by name.
    ClassDB::register_virtual_class<ProjectSettings>();
    ClassDB::register_class<Object>();
    ClassDB::register_class<Reference>();
    ClassDB::register_class<EncodedObjectAsID>();

    ClassDB::register_class<TriangleMesh>();
    ClassDB::register_class<RandomNumberGenerator>();
    ClassDB::register_class<ConfigFile>();
    ClassDB::register_class<AStar>();
    ClassDB::register_class<AStar2D>();
}

void unregister_core_types() {
    // Objects still alive are reported while their classes and names can still be printed.
    ObjectDB::cleanup();
    unregister_global_constants();
    // Before the name table closes: the records hold names.
    ClassDB::cleanup();
    // Before the name table closes, so the core names are released normally.
    CoreStringNames::free();
    // Lists the names still alive when the output is verbose.
    StringName::cleanup();
    // Last: reports pooled arrays still alive.
    MemoryPool::cleanup();
}
