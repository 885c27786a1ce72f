#ifndef VEXEL_BENCH_VALUE_RECORDS_H
#define VEXEL_BENCH_VALUE_RECORDS_H

// One record of the kinds of values a save or a packet stream carries: the data of the binary
// encoding and binary resource benchmarks, the same in both so that their ratios compare.

#include "core/error/error_macros.h"
#include "core/math/transform_2d.h"
#include "core/math/vector3.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

inline Array make_value_record(int p_index) {
    Array record;
    (void)record.push_back(p_index);
    (void)record.push_back((int64_t)p_index << 33);
    (void)record.push_back(0.5 * p_index);
    (void)record.push_back(0.1 * p_index);
    (void)record.push_back(String("record name ") + itos(p_index));
    (void)record.push_back(Vector3(p_index, 1, 2));
    (void)record.push_back(Transform2D(1, 0, 0, 1, p_index, -p_index));

    Dictionary attributes;
    attributes["id"] = p_index;
    attributes["tint"] = Color(0.25f, 0.5f, 0.75f, 1);
    attributes["alive"] = (p_index & 1) == 0;
    (void)record.push_back(attributes);

    // Pool arrays on every other record only: the pool has 65,536 slots, shared by the data set and
    // its decoded or loaded copy.
    if (p_index % 4 == 0) {
        PoolByteArray blob;
        CRASH_COND(blob.resize(61) != OK); // set-up that cannot go on
        {
            PoolByteArray::Write w = blob.write();
            for (int i = 0; i < blob.size(); i++) {
                w[i] = (uint8_t)(p_index + i);
            }
        }
        (void)record.push_back(blob);
    } else if (p_index % 4 == 2) {
        PoolRealArray weights;
        for (int i = 0; i < 16; i++) {
            weights.push_back(i * 0.125f);
        }
        (void)record.push_back(weights);
    }
    return record;
}

#endif // VEXEL_BENCH_VALUE_RECORDS_H
