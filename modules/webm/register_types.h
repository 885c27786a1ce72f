#ifndef VEXEL_WEBM_REGISTER_TYPES_H
#define VEXEL_WEBM_REGISTER_TYPES_H

void register_webm_types();
void unregister_webm_types();

#endif // VEXEL_WEBM_REGISTER_TYPES_H
