#ifndef VEXEL_PORTAL_PVS_BUILDER_H
#define VEXEL_PORTAL_PVS_BUILDER_H

// Builds the potentially visible sets of a PortalRenderer: for every room the rooms that can be
// seen from anywhere inside it through chains of portals (its PVS), and those plus their
// neighbours (its secondary PVS). Room ids are stored in 16 bits: a layout of more rooms than
// they can name gets no PVS.

#include "core/math/plane.h"
#include "core/templates/local_vector.h"

class PortalRenderer;

class PVSBuilder {
public:
    static constexpr uint32_t MAX_ROOMS = 65535;

private:
    PortalRenderer *renderer = nullptr;
    int depth_limit = 16;
    Vector3 reference_point;
    bool log = false;
    LocalVector<uint8_t> visited; // one bit per room id

    bool _is_visited(int p_room) const { return visited[p_room / 8] & (1u << (p_room % 8)); }
    void _set_visited(int p_room) { visited[p_room / 8] |= uint8_t(1u << (p_room % 8)); }
    void _clear_visited();
    // One line of the traversal trace, indented by a tab per level of depth; only while logging.
    void log_line(int p_depth, const String &p_message) const;
    void _add_to_pvs(int p_source_room, int p_room);
    void _trace_rooms_recursive(int p_depth, int p_source_room_id, int p_room_id, int p_first_portal_id,
                                bool p_first_portal_outgoing, const LocalVector<Plane> &p_clip_planes,
                                int p_from_external_room_id);
    void _trace_rooms_recursive_simple(int p_source_room_id);
    void _add_antipenumbra_planes(int p_first_portal_id, bool p_first_outgoing, int p_portal_id, bool p_outgoing,
                                  LocalVector<Plane> &r_planes) const;

public:
    // Fills the renderer's PVS and secondary PVS and every room's ranges. False, with a warning
    // and no PVS, when the rooms are more than 16-bit ids can name.
    bool calculate_pvs(PortalRenderer &p_renderer, int p_depth_limit, bool p_use_simple_pvs, bool p_log);
};

#endif // VEXEL_PORTAL_PVS_BUILDER_H
