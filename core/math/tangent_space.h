#ifndef VEXEL_TANGENT_SPACE_H
#define VEXEL_TANGENT_SPACE_H

// Per-corner tangent frames of a triangle or quad mesh by the MikkTSpace method (Mikkelsen, 2008):
// the same mesh gives the same frames whatever its vertex order or indexing, so a normal map baked
// against these frames reads back without seams.
//
// The mesh is read and the frames written through callbacks on the caller's data, so a caller
// needs no copy of its vertices. In outline:
// - corners with equal position, normal and texture coordinate are one vertex;
// - each triangle gives the directions of increasing u and v (from its positions and UVs) and a
//   handedness (whether its UV winding agrees with its position winding);
// - at each vertex, the triangles around it that are joined by edges and share a handedness form a
//   group; a group whose directions differ by more than the angular threshold is split;
// - each group's frame is the sum of its triangles' directions, each projected into the vertex
//   normal's plane, normalised and weighted by the triangle's angle at the vertex.
// A triangle without UV area takes the handedness of its neighbours and adds no direction; a
// triangle without position area (two corners at one point, or all three on a line) adds nothing
// and its corners take the frame of the same vertex on another triangle.

#include "core/math/vector2.h"
#include "core/math/vector3.h"

// The mesh as the generator sees it. Faces are numbered 0 to face count - 1, corners of a face 0
// to its vertex count - 1. A face with a count other than 3 or 4 is skipped: none of its corners is
// set. A quad is split along its shorter diagonal. Either setter may be null; a given one is
// called exactly once for every corner of every face that is not skipped.
struct TangentSpaceCallbacks {
    int (*get_face_count)(void *p_user_data) = nullptr;
    int (*get_vertex_count_of_face)(void *p_user_data, int p_face) = nullptr;
    void (*get_position)(void *p_user_data, Vector3 &r_position, int p_face, int p_corner) = nullptr;
    void (*get_normal)(void *p_user_data, Vector3 &r_normal, int p_face, int p_corner) = nullptr;
    void (*get_tex_coord)(void *p_user_data, Vector2 &r_uv, int p_face, int p_corner) = nullptr;
    // The tangent and the sign of the bitangent: +1 when the UV winding agrees with the corner
    // winding (on a face whose corners run counter-clockwise about its normal, normal x tangent
    // then points along the bitangent), -1 for mirrored UVs.
    void (*set_tangent_basic)(void *p_user_data, const Vector3 &p_tangent, real_t p_sign, int p_face,
                              int p_corner) = nullptr;
    // Unit tangent (direction of increasing u) and unit bitangent (of increasing v), both in the
    // normal's plane but not necessarily perpendicular to each other; the magnitudes are the
    // lengths of the position's derivatives along u and v (averaged over the group); orientation
    // preserving is the sign above as a flag.
    void (*set_tangent)(void *p_user_data, const Vector3 &p_tangent, const Vector3 &p_bitangent, real_t p_magnitude_s,
                        real_t p_magnitude_t, bool p_orientation_preserving, int p_face, int p_corner) = nullptr;
};

// Runs the generator. Returns false, having set nothing, when there is no triangle to work on or a
// getter is missing (reported). p_angular_threshold is in degrees: directions within a group that
// lie further apart than it get frames of their own; the standard 180 splits only exactly opposite
// directions.
bool generate_tangent_space(const TangentSpaceCallbacks &p_callbacks, void *p_user_data,
                            real_t p_angular_threshold = 180);

#endif // VEXEL_TANGENT_SPACE_H
