#include "core/math/transform_interpolator.h"

namespace {

// q1 slerped towards q2 without renormalising; the shorter arc by the sign of the dot product.
Quat slerp_unnormalized(const Quat &p_from, Quat p_to, real_t p_weight) {
    real_t dot = p_from.dot(p_to);
    if (dot < 0) {
        p_to = -p_to;
        dot = -dot;
    }

    real_t k1, k2;
    if ((1.0f - dot) > (real_t)CMP_EPSILON) {
        const real_t angle = Math::acos(dot);
        const real_t sine = Math::sin(angle);
        k1 = Math::sin((1.0f - p_weight) * angle) / sine;
        k2 = Math::sin(p_weight * angle) / sine;
    } else {
        k1 = 1.0f - p_weight;
        k2 = p_weight;
    }
    return (p_from * k1) + (p_to * k2);
}

void blend_linear(const Basis &p_from, const Basis &p_to, Basis &r_result, real_t p_weight) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            r_result.elements[r][c] = Math::lerp(p_from.elements[r][c], p_to.elements[r][c], p_weight);
        }
    }

    // A basis and its negation blend to zero at 0.5: keep such rows invertible.
    const real_t min_length_squared = 0.0001f * 0.0001f;
    for (int r = 0; r < 3; r++) {
        if (r_result.elements[r].length_squared() < min_length_squared) {
            r_result.elements[r][r] = 0.0001f;
        }
    }
}

} // namespace

void interpolate_basis_by_method(const Basis &p_from, const Basis &p_to, Basis &r_result, int p_method,
                                 real_t p_weight) {
    switch (p_method) {
    case BASIS_INTERPOLATION_SLERP: {
        r_result.set_quat(slerp_unnormalized(p_from.get_quat(), p_to.get_quat(), p_weight));
    } break;
    case BASIS_INTERPOLATION_SCALED_SLERP: {
        Basis from = p_from;
        Basis to = p_to;
        Vector3 from_lengths, to_lengths;
        from.orthonormalize_with_lengths(from_lengths);
        to.orthonormalize_with_lengths(to_lengths);

        r_result.set_quat(slerp_unnormalized(from.get_quat(), to.get_quat(), p_weight));

        const Vector3 lengths = from_lengths.linear_interpolate(to_lengths, p_weight);
        for (int c = 0; c < 3; c++) {
            r_result.set_axis(c, r_result.get_axis(c) * lengths[c]);
        }
    } break;
    default: {
        blend_linear(p_from, p_to, r_result, p_weight);
    } break;
    }
}

bool basis_pair_can_slerp(const Basis &p_from, const Basis &p_to) {
    Quat q_from, q_to;
    if (!p_from.get_quat_checked(q_from) || !p_to.get_quat_checked(q_to)) {
        return false;
    }
    const real_t dot = q_from.dot(q_to);
    return (1.0f - Math::abs(dot)) > (real_t)CMP_EPSILON;
}

int check_basis_for_interpolation(const Basis &p_basis, Quat &r_quat) {
    Basis m = p_basis;
    int kind = BASIS_INTERPOLATION_SLERP;
    for (int i = 0; i < 3; i++) {
        const real_t length_squared = m.get_axis(i).length_squared();
        if (!(Math::abs(length_squared - 1.0f) < 0.001f)) {
            if (!(length_squared >= 0.00001f)) {
                return BASIS_INTERPOLATION_LINEAR; // too short to normalise (NaN included)
            }
            kind = BASIS_INTERPOLATION_SCALED_SLERP;
        }
    }
    if (kind == BASIS_INTERPOLATION_SCALED_SLERP) {
        for (int i = 0; i < 3; i++) {
            m.set_axis(i, m.get_axis(i) / Math::sqrt(m.get_axis(i).length_squared()));
        }
    }
    if (!(Math::abs(m.determinant() - 1.0f) < 0.01f)) {
        return BASIS_INTERPOLATION_LINEAR; // a reflection or a skew
    }
    const Basis identity_check = m * m.transposed();
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            if (!(Math::abs(identity_check.elements[r][c] - (r == c ? 1.0f : 0.0f)) < 0.01f)) {
                return BASIS_INTERPOLATION_LINEAR;
            }
        }
    }
    r_quat = m.get_quat();
    if (!(Math::abs(r_quat.length_squared() - 1.0f) < 0.001f)) {
        return BASIS_INTERPOLATION_LINEAR;
    }
    return kind;
}

int find_basis_interpolation_method(const Basis &p_previous, const Basis &p_current) {
    Quat q_previous, q_current;
    const int kind_previous = check_basis_for_interpolation(p_previous, q_previous);
    if (kind_previous == BASIS_INTERPOLATION_LINEAR) {
        return BASIS_INTERPOLATION_LINEAR;
    }
    const int kind_current = check_basis_for_interpolation(p_current, q_current);
    if (kind_current == BASIS_INTERPOLATION_LINEAR) {
        return BASIS_INTERPOLATION_LINEAR;
    }
    if ((1.0f - Math::abs(q_previous.dot(q_current))) <= 0.00001f) {
        return BASIS_INTERPOLATION_LINEAR; // nearly the same rotation
    }
    return kind_current;
}
