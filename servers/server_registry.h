#ifndef VEXEL_SERVER_REGISTRY_H
#define VEXEL_SERVER_REGISTRY_H

// The registry of the implementations of one server interface (the 3D and the 2D physics servers
// each keep one): implementations register by name with a creator, one of them is the default
// (the highest priority set so far), and start-up makes the one the settings name. M is the manager
// class; its `setting_property_name` is the project setting that chooses the server, whose hint
// lists "DEFAULT" and every registered name, the most recently registered first.

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/string/ustring.h"
#include "core/templates/vector.h"

template <class T, class M> class ServerRegistry {
public:
    typedef T *(*CreateCallback)();

private:
    struct ClassInfo {
        String name;
        CreateCallback create_callback = nullptr;
    };

    static inline Vector<ClassInfo> servers;          // in registration order
    static inline int default_server_id = -1;         // -1 until a default is set
    static inline int default_server_priority = -1;

    static void _update_setting_hint() {
        ProjectSettings *settings = ProjectSettings::get_singleton();
        if (!settings) {
            return;
        }
        String hint = "DEFAULT";
        for (int i = servers.size() - 1; i >= 0; i--) {
            hint += "," + servers[i].name;
        }
        settings->set_custom_property_info(M::setting_property_name,
                                           PropertyInfo(Variant::STRING, M::setting_property_name, PROPERTY_HINT_ENUM, hint));
    }

public:
    // A second server of the same name is refused with a report.
    static void register_server(const String &p_name, CreateCallback p_create_callback) {
        ERR_FAIL_COND(!p_create_callback);
        ERR_FAIL_COND(find_server_id(p_name) != -1);
        ClassInfo info;
        info.name = p_name;
        info.create_callback = p_create_callback;
        servers.push_back(info);
        _update_setting_hint();
    }

    // The default is the registered server of the highest priority set so far.
    static void set_default_server(const String &p_name, int p_priority = 0) {
        const int id = find_server_id(p_name);
        ERR_FAIL_COND(id == -1);
        if (default_server_priority < p_priority) {
            default_server_id = id;
            default_server_priority = p_priority;
        }
    }

    static int find_server_id(const String &p_name) { // -1 when none has that name; the newest first
        for (int i = servers.size() - 1; i >= 0; i--) {
            if (servers[i].name == p_name) {
                return i;
            }
        }
        return -1;
    }

    static int get_servers_count() { return servers.size(); }

    static String get_server_name(int p_id) {
        ERR_FAIL_INDEX_V(p_id, get_servers_count(), "");
        return servers[p_id].name;
    }

    // A new server, or null (reported for a missing default).
    static T *new_default_server() {
        ERR_FAIL_COND_V(default_server_id == -1, nullptr);
        return servers[default_server_id].create_callback();
    }

    static T *new_server(const String &p_name) { // null, silently, for an unknown name
        const int id = find_server_id(p_name);
        if (id == -1) {
            return nullptr;
        }
        return servers[id].create_callback();
    }

    // Start-up and shut-down of the registry.
    static void clear() {
        servers.clear();
        default_server_id = -1;
        default_server_priority = -1;
    }
};

#endif // VEXEL_SERVER_REGISTRY_H
