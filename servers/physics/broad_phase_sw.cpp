/*
 * Defines the process-wide factory pointer for broad phases, null until one is assigned.
 */
#include "servers/physics/broad_phase_sw.h"

BroadPhaseSW::CreateFunction BroadPhaseSW::create_func = nullptr;
