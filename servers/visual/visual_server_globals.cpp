/*
 * Gives storage to the static pointers that the server's parts share, each null until the
 * VisualServerRaster constructor assigns it.
 */
#include "servers/visual/visual_server_globals.h"

Rasterizer *VisualComponents::rasterizer = nullptr;
RasterizerStorage *VisualComponents::storage = nullptr;
RasterizerCanvas *VisualComponents::canvas_renderer = nullptr;
RasterizerScene *VisualComponents::scene_renderer = nullptr;
VisualServerCanvas *VisualComponents::canvas = nullptr;
VisualServerViewport *VisualComponents::viewport = nullptr;
VisualServerScene *VisualComponents::scene = nullptr;
