#ifndef VEXEL_REGISTER_PNG_DRIVER_H
#define VEXEL_REGISTER_PNG_DRIVER_H

// PNG is the always-present image format: start-up adds its loader to the image loader registry
// and its saver at the back of the resource saver list; shut-down (and a failed start-up) takes
// both back. Each runs once per start.
void register_png_driver();
void unregister_png_driver();

#endif // VEXEL_REGISTER_PNG_DRIVER_H
