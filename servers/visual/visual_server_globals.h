#ifndef VEXEL_VISUAL_SERVER_GLOBALS_H
#define VEXEL_VISUAL_SERVER_GLOBALS_H

// VisualComponents: the registry through which the parts of the raster visual server reach one
// another. Set once by the VisualServerRaster constructor, each component fully built before it is
// published; never cleared (nothing may use them after the server is gone).

class Rasterizer;
class RasterizerStorage;
class RasterizerCanvas;
class RasterizerScene;
class VisualServerCanvas;
class VisualServerViewport;
class VisualServerScene;

class VisualComponents {
public:
    static Rasterizer *rasterizer;
    static RasterizerStorage *storage;
    static RasterizerCanvas *canvas_renderer;
    static RasterizerScene *scene_renderer;
    static VisualServerCanvas *canvas;
    static VisualServerViewport *viewport;
    static VisualServerScene *scene;
};

#endif // VEXEL_VISUAL_SERVER_GLOBALS_H
