#ifndef VEXEL_BOOT_SPLASH_H
#define VEXEL_BOOT_SPLASH_H

// The image start-up hands to the visual server while the project loads.

#include "core/image.h"

// The project's boot image: the file at p_path (through the image decoders) when p_show_image is
// set and the path is not empty, or a 1x1 transparent RGBA8 image when p_show_image is not set.
// Null when the built-in splash is to be shown instead: no path, or a file that does not load, for
// which r_error gets the decoder's error (OK otherwise); the caller reports it.
Ref<Image> load_project_boot_splash(bool p_show_image, const String &p_path, Error *r_error);

// The splash compiled into the program, decoded (a PNG, through the PNG slot of Image).
Ref<Image> builtin_boot_splash();

#endif // VEXEL_BOOT_SPLASH_H
