#ifndef VEXEL_OBJECT_ID_H
#define VEXEL_OBJECT_ID_H

#include "core/typedefs.h"

// The instance id of an Object: handed out by ObjectDB from 1 upwards, one per object, never
// reused within a process. 0 names no object.
typedef uint64_t ObjectID;

#endif // VEXEL_OBJECT_ID_H
