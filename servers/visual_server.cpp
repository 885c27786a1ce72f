#include "servers/visual_server.h"

#include "core/object/class_db.h"

VisualServer *VisualServer::singleton = nullptr;

void VisualServerCallbacks::push_message(ObjectID p_object_id, int p_notification) {
    MutexLock lock(mutex);
    Message message;
    message.object_id = p_object_id;
    message.notification = p_notification;
    messages.push_back(message);
}

void VisualServerCallbacks::flush() {
    List<Message> pending;
    {
        MutexLock lock(mutex);
        pending = messages;
        messages.clear();
    }
    for (const List<Message>::Element *e = pending.front(); e; e = e->next()) {
        Object *object = ObjectDB::get_instance(e->get().object_id);
        if (object) {
            object->notification(e->get().notification);
        }
    }
}

void VisualServer::_bind_methods() {
    ClassDB::bind_method("canvas_create", &VisualServer::canvas_create);
    ClassDB::bind_method("viewport_create", &VisualServer::viewport_create);
    ClassDB::bind_method("scenario_create", &VisualServer::scenario_create);
    ClassDB::bind_method("free_rid", &VisualServer::free);
    ClassDB::bind_method("set_default_clear_color", &VisualServer::set_default_clear_color);
    ClassDB::bind_method("has_changed", &VisualServer::has_pending_changes, (int)CHANGED_PRIORITY_ANY);
    ClassDB::bind_method("set_render_loop_enabled", &VisualServer::set_render_loop_enabled);
    ClassDB::bind_method("is_render_loop_enabled", &VisualServer::is_render_loop_enabled);
}

VisualServer::VisualServer() {
    singleton = this;
}

VisualServer::~VisualServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
