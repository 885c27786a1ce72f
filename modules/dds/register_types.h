/*
 * Declares the DDS module's setup call and its matching teardown.
 */
#ifndef VEXEL_DDS_REGISTER_TYPES_H
#define VEXEL_DDS_REGISTER_TYPES_H

void register_dds_types();
void unregister_dds_types();

#endif // VEXEL_DDS_REGISTER_TYPES_H
