/*
 * Defines the shared factory pointer, null until a creator is assigned.
 */
#include "servers/physics_2d/broad_phase_2d_sw.h"

BroadPhase2DSW::CreateFunction BroadPhase2DSW::create_func = nullptr;
