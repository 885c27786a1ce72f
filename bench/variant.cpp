// Variant values beside the plain C++ values they wrap. Pairs are named "vexel/<case>" and
// "std/<case>"; the ratios print at the end of the run. The scalar copy and assignment cases have a
// second twin, "std_variant/<case>": a std::variant over the same 27 types as Variant, the
// standard form of a dynamic value, beside the plain scalar.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"

namespace {

// -- Copy and assignment of small types -----------------------------------------------------------

void vexel_copy_int(benchmark::State &state) {
    // The cast makes this an int64_t, the width the plain twin uses. The source is built once out
    // here, so the loop times only a copy and the end of that copy.
    Variant src = (int64_t)12345;
    // Hands src to the library as a value that may have changed, so the compiler can't fold the
    // copies below into the constant 12345.
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        Variant copy(src);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(vexel_copy_int)->Name("vexel/copy_int");

void std_copy_int(benchmark::State &state) {
    int64_t src = 12345;
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        int64_t copy(src);
        // Without this the copy, a single 8-byte move with no reader, would be dropped and the
        // loop would time nothing.
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(std_copy_int)->Name("std/copy_int");

// The standard dynamic value over the same types as Variant, in the same order.
using StdVariant = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Rect2, Vector3, Transform2D,
                                Plane, Quat, AABB, Basis, Transform, Color, NodePath, RID, Object *, Dictionary, Array,
                                PoolByteArray, PoolIntArray, PoolRealArray, PoolStringArray, PoolVector2Array,
                                PoolVector3Array, PoolColorArray>;

void std_variant_copy_int(benchmark::State &state) {
    // The cast matches the int64_t alternative exactly, so the converting constructor has one best
    // choice among the 27 types.
    StdVariant src = (int64_t)12345;
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        // The copy constructor has to go by the index of the alternative held, which is the cost
        // this case sets beside Variant's own check of its type.
        StdVariant copy(src);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(std_variant_copy_int)->Name("std_variant/copy_int");

void vexel_copy_vector3(benchmark::State &state) {
    Variant src = Vector3(1, 2, 3);
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        Variant copy(src);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(vexel_copy_vector3)->Name("vexel/copy_vector3");

void std_copy_vector3(benchmark::State &state) {
    Vector3 src(1, 2, 3);
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        Vector3 copy(src);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(std_copy_vector3)->Name("std/copy_vector3");

// A shared body: the copy takes a count and its end gives it back, through the String type's row.
void vexel_copy_string(benchmark::State &state) {
    // The text is built once. src holds its own count on the body for the whole run, so the end of
    // a copy never frees the text inside the loop.
    Variant src = String("a text long enough to live in its own body");
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        Variant copy(src);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(vexel_copy_string)->Name("vexel/copy_string");

void std_copy_string(benchmark::State &state) {
    // A shared_ptr to a const text stands in for String's shared body: copying it raises a count
    // and ending it lowers the count, and no character is copied. The u32string has the same
    // 32-bit code units.
    const std::shared_ptr<const std::u32string> src =
        std::make_shared<const std::u32string>(U"a text long enough to live in its own body");
    benchmark::DoNotOptimize(src);
    for (auto _ : state) {
        std::shared_ptr<const std::u32string> copy(src);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(std_copy_string)->Name("std/copy_string");

// Alternating sources, so the assignment cannot be hoisted.
void vexel_assign_float(benchmark::State &state) {
    const Variant sources[2] = {Variant(1.5), Variant(2.5)};
    Variant target;
    int i = 0;
    for (auto _ : state) {
        // i & 1 runs 0, 1, 0, 1, so the target takes 1.5, 2.5, 1.5 and so on. Both sources hold
        // the same type, so only the first assignment, onto the default value, changes the
        // target's type.
        target = sources[i & 1];
        i++;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(vexel_assign_float)->Name("vexel/assign_float");

void std_assign_float(benchmark::State &state) {
    const double sources[2] = {1.5, 2.5};
    double target = 0;
    int i = 0;
    for (auto _ : state) {
        target = sources[i & 1];
        i++;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(std_assign_float)->Name("std/assign_float");

void std_variant_assign_float(benchmark::State &state) {
    const StdVariant sources[2] = {StdVariant(1.5), StdVariant(2.5)};
    // Starts as std::monostate, the first alternative. The first assignment switches it to double;
    // each later one finds double already there and assigns the held value in place, with nothing
    // to destroy or rebuild.
    StdVariant target;
    int i = 0;
    for (auto _ : state) {
        target = sources[i & 1];
        i++;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(std_variant_assign_float)->Name("std_variant/assign_float");

// Across types: an int Variant takes a Vector2 and back again.
void vexel_assign_mixed(benchmark::State &state) {
    // The two sources differ in type, so each assignment finds the other type in the target, and
    // the first finds the default value. No pass takes a same-type path.
    const Variant sources[2] = {Variant(7), Variant(Vector2(1, 2))};
    Variant target;
    int i = 0;
    for (auto _ : state) {
        target = sources[i & 1];
        i++;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(vexel_assign_mixed)->Name("vexel/assign_mixed");

void std_assign_mixed(benchmark::State &state) {
    // Just the two types in play, not the 27 of StdVariant, so this twin chooses between two
    // alternatives. Its target starts as int64_t 0, so the first assignment keeps the alternative
    // and those after it switch.
    const std::variant<int64_t, Vector2> sources[2] = {int64_t(7), Vector2(1, 2)};
    std::variant<int64_t, Vector2> target;
    int i = 0;
    for (auto _ : state) {
        target = sources[i & 1];
        i++;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(std_assign_mixed)->Name("std/assign_mixed");

// -- evaluate --------------------------------------------------------------------------------------

void vexel_evaluate_int_add(benchmark::State &state) {
    Variant a = 3;
    const Variant b = 4;
    // Lives outside the loop, so from the second pass on evaluate writes over a result that
    // already holds the int 7 (3 + 4), not over a fresh value.
    Variant result;
    bool valid = false;
    for (auto _ : state) {
        Variant::evaluate(Variant::OP_ADD, a, b, result, valid);
        benchmark::DoNotOptimize(result);
        // Makes a count as changed after each pass, so the next evaluate can't reuse the last sum.
        // This is why a is not const while b is.
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(vexel_evaluate_int_add)->Name("vexel/evaluate_int_add");

void std_evaluate_int_add(benchmark::State &state) {
    int64_t a = 3;
    const int64_t b = 4;
    int64_t result = 0;
    for (auto _ : state) {
        result = a + b;
        benchmark::DoNotOptimize(result);
        // As in the Variant case, a must look new on each pass; otherwise a + b is a constant 7
        // and the addition leaves the loop.
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(std_evaluate_int_add)->Name("std/evaluate_int_add");

void vexel_evaluate_float_mul(benchmark::State &state) {
    Variant a = 1.5;
    const Variant b = 2.25;
    Variant result;
    bool valid = false;
    for (auto _ : state) {
        // 1.5 * 2.25 is 3.375, exact in binary. The operator is passed as an argument, so evaluate
        // has to choose by operator and by both operand types, where the twin has a bare multiply.
        Variant::evaluate(Variant::OP_MULTIPLY, a, b, result, valid);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(vexel_evaluate_float_mul)->Name("vexel/evaluate_float_mul");

void std_evaluate_float_mul(benchmark::State &state) {
    double a = 1.5;
    const double b = 2.25;
    double result = 0;
    for (auto _ : state) {
        result = a * b;
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(std_evaluate_float_mul)->Name("std/evaluate_float_mul");

void vexel_evaluate_string_add(benchmark::State &state) {
    const Variant a = "left side of the text ";
    const Variant b = "and the right side";
    Variant result;
    bool valid = false;
    for (auto _ : state) {
        Variant::evaluate(Variant::OP_ADD, a, b, result, valid);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(vexel_evaluate_string_add)->Name("vexel/evaluate_string_add");

// The same 32-bit code units as String.
void std_evaluate_string_add(benchmark::State &state) {
    const std::u32string a = U"left side of the text ";
    const std::u32string b = U"and the right side";
    std::u32string result;
    for (auto _ : state) {
        // 22 and 18 code units give 40, or 160 bytes, more than the small buffer of the usual
        // standard libraries holds. So each pass allocates a new text, and moving it into result
        // releases the one from the pass before.
        result = a + b;
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(std_evaluate_string_add)->Name("std/evaluate_string_add");

// -- Dictionary of String keys ---------------------------------------------------------------------

constexpr int kKeyCount = 100000;

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and the insert and lookup cases share one set of keys.
const std::vector<std::string> &std_keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        k.reserve(kKeyCount);
        for (int i = 0; i < kKeyCount; i++) {
            // The product stays in int: the largest is 99999 * 7919 = 791892081, below 2147483647.
            // A larger kKeyCount or step has to keep that true. The keys are all distinct (key_0,
            // key_7919, key_15838), so a full map holds 100,000 entries.
            k.push_back("key_" + std::to_string(i * 7919));
        }
        return k;
    }();
    return keys;
}

// Made from std_keys(), so both sides see the same texts in the same order.
const std::vector<Variant> &vexel_keys() {
    static const std::vector<Variant> keys = [] {
        std::vector<Variant> k;
        k.reserve(kKeyCount);
        for (const std::string &s : std_keys()) {
            k.push_back(Variant(String(s.c_str())));
        }
        return k;
    }();
    return keys;
}

void vexel_dictionary_insert(benchmark::State &state) {
    // Fetched before the loop, since the first call builds all the keys and that must stay out of
    // the timing.
    const std::vector<Variant> &keys = vexel_keys();
    for (auto _ : state) {
        // A new dictionary on each pass, so every assignment below inserts. It also ends within
        // the pass, so the time covers growth from empty, the inserts and the release.
        Dictionary d;
        for (int i = 0; i < kKeyCount; i++) {
            d[keys[i]] = i;
        }
        benchmark::DoNotOptimize(d.size());
    }
}
// One iteration is 100,000 inserts, so 1 ms in the report means 10 ns per insert.
BENCHMARK(vexel_dictionary_insert)->Name("vexel/dictionary_insert_100k")->Unit(benchmark::kMillisecond);

void std_dictionary_insert(benchmark::State &state) {
    const std::vector<std::string> &keys = std_keys();
    for (auto _ : state) {
        std::unordered_map<std::string, int> d;
        for (int i = 0; i < kKeyCount; i++) {
            // operator[] first adds the key with a value of 0, copying the string into a new node,
            // and then i is assigned. No space is reserved, so rehashing is timed here too.
            d[keys[i]] = i;
        }
        benchmark::DoNotOptimize(d.size());
    }
}
BENCHMARK(std_dictionary_insert)->Name("std/dictionary_insert_100k")->Unit(benchmark::kMillisecond);

void vexel_dictionary_lookup(benchmark::State &state) {
    const std::vector<Variant> &keys = vexel_keys();
    // Filled before the loop; only the lookups are timed.
    Dictionary d;
    for (int i = 0; i < kKeyCount; i++) {
        d[keys[i]] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kKeyCount; i++) {
            // The pointer is used without a test because d was filled from these same keys. The
            // sum is 0 + 1 + ... + 99999 = 4999950000, too large for 32 bits.
            sum += (int64_t)*d.getptr(keys[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(vexel_dictionary_lookup)->Name("vexel/dictionary_lookup_100k")->Unit(benchmark::kMillisecond);

void std_dictionary_lookup(benchmark::State &state) {
    const std::vector<std::string> &keys = std_keys();
    std::unordered_map<std::string, int> d;
    for (int i = 0; i < kKeyCount; i++) {
        d[keys[i]] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kKeyCount; i++) {
            // find never returns end() here, as each key was inserted above. Unlike operator[], it
            // has no insert path to pay for.
            sum += d.find(keys[i])->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(std_dictionary_lookup)->Name("std/dictionary_lookup_100k")->Unit(benchmark::kMillisecond);

// -- Dictionary of int keys -------------------------------------------------------------------------

// Spread over the integers (i * 7919), as the script benchmark's dictionary program has them, so
// that no side can treat them as a dense array.
const std::vector<int64_t> &std_int_keys() {
    static const std::vector<int64_t> keys = [] {
        std::vector<int64_t> k;
        k.reserve(kKeyCount);
        for (int i = 0; i < kKeyCount; i++) {
            // The cast comes before the multiplication, so the product is formed in 64 bits.
            k.push_back((int64_t)i * 7919);
        }
        return k;
    }();
    return keys;
}

// The same integers as std_int_keys() in the same order, each wrapped in a Variant once, ahead of
// the timing.
const std::vector<Variant> &vexel_int_keys() {
    static const std::vector<Variant> keys = [] {
        std::vector<Variant> k;
        k.reserve(kKeyCount);
        for (int64_t key : std_int_keys()) {
            k.push_back(Variant(key));
        }
        return k;
    }();
    return keys;
}

void vexel_dictionary_insert_int(benchmark::State &state) {
    const std::vector<Variant> &keys = vexel_int_keys();
    for (auto _ : state) {
        Dictionary d;
        for (int i = 0; i < kKeyCount; i++) {
            d[keys[i]] = i;
        }
        benchmark::DoNotOptimize(d.size());
    }
}
BENCHMARK(vexel_dictionary_insert_int)->Name("vexel/dictionary_insert_int_100k")->Unit(benchmark::kMillisecond);

void std_dictionary_insert_int(benchmark::State &state) {
    const std::vector<int64_t> &keys = std_int_keys();
    for (auto _ : state) {
        // The usual standard libraries hash an integer to itself, so this twin pays almost nothing
        // for hashing and its time is mostly nodes and rehashing.
        std::unordered_map<int64_t, int> d;
        for (int i = 0; i < kKeyCount; i++) {
            d[keys[i]] = i;
        }
        benchmark::DoNotOptimize(d.size());
    }
}
BENCHMARK(std_dictionary_insert_int)->Name("std/dictionary_insert_int_100k")->Unit(benchmark::kMillisecond);

void vexel_dictionary_lookup_int(benchmark::State &state) {
    const std::vector<Variant> &keys = vexel_int_keys();
    Dictionary d;
    for (int i = 0; i < kKeyCount; i++) {
        d[keys[i]] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kKeyCount; i++) {
            // Keys are looked up in the order they were inserted, on both sides, so memory order
            // favours neither by choice of sequence.
            sum += (int64_t)*d.getptr(keys[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(vexel_dictionary_lookup_int)->Name("vexel/dictionary_lookup_int_100k")->Unit(benchmark::kMillisecond);

void std_dictionary_lookup_int(benchmark::State &state) {
    const std::vector<int64_t> &keys = std_int_keys();
    std::unordered_map<int64_t, int> d;
    for (int i = 0; i < kKeyCount; i++) {
        d[keys[i]] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kKeyCount; i++) {
            sum += d.find(keys[i])->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(std_dictionary_lookup_int)->Name("std/dictionary_lookup_int_100k")->Unit(benchmark::kMillisecond);

// -- Array shifts -----------------------------------------------------------------------------------

// Removing the front of 20,000 ints (every other element shifts down), topped up at the back so
// each iteration sees the same length. The twin holds int64_t, the width of an int in a Variant;
// the shift moves bytes on both sides, so the ratio stays near the size ratio of the elements
// (a Variant takes 24 bytes).
constexpr int kShiftCount = 20000;

void vexel_array_remove_front(benchmark::State &state) {
    Array a;
    for (int i = 0; i < kShiftCount; i++) {
        (void)a.push_back(i);
    }
    int i = 0;
    for (auto _ : state) {
        // Removing before appending takes the length from 20,000 to 19,999 and back. The 19,999
        // elements left move by one place: about 480 kB at 24 bytes each, against 160 kB for the
        // twin's 8.
        a.remove(0);
        (void)a.push_back(i++);
    }
    benchmark::DoNotOptimize(a.size());
}
BENCHMARK(vexel_array_remove_front)->Name("vexel/array_remove_front_20k");

void std_array_remove_front(benchmark::State &state) {
    // Starts as 20,000 zeros, not 0 to 19999 like the Array; the shift costs the same whatever the
    // values are.
    std::vector<int64_t> v(kShiftCount);
    int64_t i = 0;
    for (auto _ : state) {
        // erase keeps the capacity, so the push_back after it fits without a reallocation and the
        // shift is what gets timed.
        v.erase(v.begin());
        v.push_back(i++);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(std_array_remove_front)->Name("std/array_remove_front_20k");

} // namespace
