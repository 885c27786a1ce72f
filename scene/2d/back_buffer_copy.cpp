/*
 * Turns the stored mode and rectangle into a single request on the node's canvas item. The
 * constructor and both setters send it again in full, so the server's state follows the last
 * accepted change.
 */
#include "scene/2d/back_buffer_copy.h"

#include "servers/visual_server.h"

BackBufferCopy::BackBufferCopy() {
    _update_copy_mode(); // the canvas item exists already: the default rectangle is asked for at once
}

// Without a visual server the fields keep their values and nothing is sent.
void BackBufferCopy::_update_copy_mode() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    switch (copy_mode) {
        // Passing false withdraws an earlier request.
        case COPY_MODE_DISABLED: vs->canvas_item_set_copy_to_backbuffer(get_canvas_item(), false, Rect2()); break;
        // An empty rectangle set in this mode therefore also means the whole viewport.
        case COPY_MODE_RECT: vs->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, rect); break;
        // An empty rectangle is the whole viewport to the server.
        case COPY_MODE_VIEWPORT: vs->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, Rect2()); break;
        default: break;
    }
}

void BackBufferCopy::set_rect(const Rect2 &p_rect) {
    // In the other modes the rectangle is just remembered, and it takes effect on switching to
    // COPY_MODE_RECT.
    rect = p_rect;
    _update_copy_mode();
}

void BackBufferCopy::set_copy_mode(CopyMode p_mode) {
    copy_mode = p_mode;
    _update_copy_mode();
}

void BackBufferCopy::_bind_methods() {
    ClassDB::bind_method("set_rect", &BackBufferCopy::set_rect);
    ClassDB::bind_method("get_rect", &BackBufferCopy::get_rect);
    ClassDB::bind_method("set_copy_mode", &BackBufferCopy::set_copy_mode);
    ClassDB::bind_method("get_copy_mode", &BackBufferCopy::get_copy_mode);

    const StringName cls = "BackBufferCopy";
    // The names must follow the order of the CopyMode values.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "copy_mode", PROPERTY_HINT_ENUM, "Disabled,Rect,Viewport"),
                          "set_copy_mode", "get_copy_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");

    ClassDB::bind_integer_constant(cls, "CopyMode", "COPY_MODE_DISABLED", COPY_MODE_DISABLED);
    ClassDB::bind_integer_constant(cls, "CopyMode", "COPY_MODE_RECT", COPY_MODE_RECT);
    ClassDB::bind_integer_constant(cls, "CopyMode", "COPY_MODE_VIEWPORT", COPY_MODE_VIEWPORT);
}
