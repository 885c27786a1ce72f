/*
 * Declares the pair of calls that bracket the noise module's use.
 */
#ifndef VEXEL_OPENSIMPLEX_REGISTER_TYPES_H
#define VEXEL_OPENSIMPLEX_REGISTER_TYPES_H

void register_opensimplex_types();
void unregister_opensimplex_types();

#endif // VEXEL_OPENSIMPLEX_REGISTER_TYPES_H
