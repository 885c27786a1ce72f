// Strings and containers beside their standard counterparts on the same data. Pairs are named
// "vexel/<case>" and "std/<case>"; the ratios print at the end of the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include <map>
#include <unordered_map>

#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/templates/vector.h"

namespace {

// Times the engine's strings, names, vectors and maps against standard-library code doing
// comparable work. Each case prepares its input before the benchmark loop, so what the loop body
// does is what gets timed, and hands its result to DoNotOptimize so the compiler can't drop the
// work. Helpers build the shared inputs, using fixed seeds where they are random, so both sides of
// a pair and repeated runs see the same data. The cases are independent except for the engine's
// name table, which has to exist before a StringName is made. A change to one side's data or loop
// needs the same change in its twin, or their ratio stops meaning anything.
const char *const kSentence = "The quick brown fox jumps over the lazy dog, again and again.";

// -- String construction, concatenation, copy ----------------------------------------------------

void vexel_string_construct(benchmark::State &state) {
    for (auto _ : state) {
        String s(kSentence);
        // Passing the pointer out makes the string count as used; without it the optimiser could
        // remove the construction and the loop would time nothing.
        benchmark::DoNotOptimize(s.ptr());
    }
}
BENCHMARK(vexel_string_construct)->Name("vexel/string_construct");

void std_string_construct(benchmark::State &state) {
    for (auto _ : state) {
        // Same widening work: bytes to 32-bit units.
        const char *p = kSentence;
        // The iterator-pair constructor converts each char to one char32_t. The text is plain
        // ASCII, so each byte is already its own code point and no decoding is needed. The strlen
        // stays inside the loop because the length is part of building a string from a bare char
        // pointer.
        std::u32string s(p, p + strlen(p));
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(std_string_construct)->Name("std/string_construct");

void vexel_string_concat(benchmark::State &state) {
    const String chunk = "chunk-";
    for (auto _ : state) {
        // The string starts empty in each iteration and nothing is reserved, so the time includes
        // whatever growth the 64 appends cause on the way to 64 * 6 = 384 characters.
        String s;
        for (int i = 0; i < 64; i++) {
            s += chunk;
        }
        benchmark::DoNotOptimize(s.ptr());
    }
}
BENCHMARK(vexel_string_concat)->Name("vexel/string_concat");

void std_string_concat(benchmark::State &state) {
    const std::u32string chunk = U"chunk-";
    for (auto _ : state) {
        std::u32string s;
        for (int i = 0; i < 64; i++) {
            s += chunk;
        }
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(std_string_concat)->Name("std/string_concat");

void vexel_string_copy(benchmark::State &state) {
    // Built once, before the loop: 100 copies of the 61-character sentence, 6100 characters in
    // all. The length should hardly affect the result as long as a copy shares its text.
    String src;
    for (int i = 0; i < 100; i++) {
        src += kSentence;
    }
    for (auto _ : state) {
        String copy = src; // shared: one atomic increment
        benchmark::DoNotOptimize(copy.ptr());
    }
}
BENCHMARK(vexel_string_copy)->Name("vexel/string_copy");

void std_string_copy(benchmark::State &state) {
    std::u32string src;
    for (int i = 0; i < 100; i++) {
        const char *p = kSentence;
        src.append(p, p + strlen(p));
    }
    // The engine's copy shares the characters: the standard form of that is a shared pointer to
    // the immutable text, not a deep copy.
    const std::shared_ptr<const std::u32string> shared = std::make_shared<const std::u32string>(src);
    for (auto _ : state) {
        std::shared_ptr<const std::u32string> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(std_string_copy)->Name("std/string_copy");

// -- Search and split ----------------------------------------------------------------------------

String make_haystack() {
    // The sentence holds 61 characters and no "needle", so the only match is at index 200 * 61 =
    // 12200, at the very end, and a search has to pass over the whole text. The sentence also has
    // 11 spaces and none at its end, so splitting at spaces gives 200 * 11 + 1 = 2201 parts, the
    // last being "again.needle".
    String s;
    for (int i = 0; i < 200; i++) {
        s += kSentence;
    }
    s += "needle";
    return s;
}

void vexel_string_find(benchmark::State &state) {
    const String hay = make_haystack();
    const String needle = "needle";
    for (auto _ : state) {
        benchmark::DoNotOptimize(hay.find(needle));
    }
}
BENCHMARK(vexel_string_find)->Name("vexel/string_find");

void std_string_find(benchmark::State &state) {
    const String hay_s = make_haystack();
    // Copied from the engine's own haystack rather than built separately, so both searches run
    // over identical characters. The conversion happens before the loop and is not timed.
    const std::u32string hay(hay_s.c_str(), hay_s.c_str() + hay_s.length());
    const std::u32string needle = U"needle";
    for (auto _ : state) {
        benchmark::DoNotOptimize(hay.find(needle));
    }
}
BENCHMARK(std_string_find)->Name("std/string_find");

void vexel_string_split(benchmark::State &state) {
    const String text = make_haystack();
    for (auto _ : state) {
        Vector<String> parts = text.split(" ");
        benchmark::DoNotOptimize(parts.ptr());
    }
}
BENCHMARK(vexel_string_split)->Name("vexel/string_split");

void std_string_split(benchmark::State &state) {
    const String text_s = make_haystack();
    const std::u32string text(text_s.c_str(), text_s.c_str() + text_s.length());
    for (auto _ : state) {
        std::vector<std::u32string> parts;
        size_t from = 0;
        while (true) {
            // Each pass cuts the piece between from and the next space, then steps over that
            // space. For "a b", the first pass finds at = 1, stores "a" and sets from = 2; the
            // second finds no space and stores "b".
            size_t at = text.find(U' ', from);
            if (at == std::u32string::npos) {
                // The rest after the last space is always a part of its own, so a text without
                // spaces gives one part and a text ending in a space gives a final empty one. In
                // that last case from equals the size, which substr accepts.
                parts.emplace_back(text.substr(from));
                break;
            }
            parts.emplace_back(text.substr(from, at - from));
            from = at + 1;
        }
        benchmark::DoNotOptimize(parts.data());
    }
}
BENCHMARK(std_string_split)->Name("std/string_split");

// -- UTF-8 ---------------------------------------------------------------------------------------

String make_mixed_text() {
    // Each round adds 61 ASCII characters and one character each of two, three and four UTF-8
    // bytes, so every branch of the hand-written encoder and decoder below runs. That is 64 code
    // points and 61 + 2 + 3 + 4 = 70 bytes a round, or 12800 code points and 14000 bytes in total.
    String s;
    for (int i = 0; i < 200; i++) {
        s += kSentence;
        s += (CharType)0xE9;    // é
        s += (CharType)0x20AC;  // €
        s += (CharType)0x1F600; // an emoji
    }
    return s;
}

void vexel_to_utf8(benchmark::State &state) {
    const String s = make_mixed_text();
    for (auto _ : state) {
        CharString u = s.utf8();
        benchmark::DoNotOptimize(u.ptr());
    }
}
BENCHMARK(vexel_to_utf8)->Name("vexel/to_utf8");

void std_to_utf8(benchmark::State &state) {
    const String s = make_mixed_text();
    const std::u32string in(s.c_str(), s.c_str() + s.length());
    for (auto _ : state) {
        std::string out;
        // Four bytes is the longest encoding of one code point, so this reservation covers the
        // worst case and the appends below never reallocate.
        out.reserve(in.size() * 4);
        for (char32_t c : in) {
            // The limits are the largest values that fit in 7, 11 and 16 payload bits. The first
            // byte's high bits give the sequence length, and each following byte carries six bits
            // under the prefix 10. For example, 0xE9 takes the second branch: 0xC0 | 3 = 0xC3,
            // then 0x80 | 0x29 = 0xA9.
            if (c < 0x80) {
                out += (char)c;
            } else if (c < 0x800) {
                out += (char)(0xC0 | (c >> 6));
                out += (char)(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += (char)(0xE0 | (c >> 12));
                out += (char)(0x80 | ((c >> 6) & 0x3F));
                out += (char)(0x80 | (c & 0x3F));
            } else {
                out += (char)(0xF0 | (c >> 18));
                out += (char)(0x80 | ((c >> 12) & 0x3F));
                out += (char)(0x80 | ((c >> 6) & 0x3F));
                out += (char)(0x80 | (c & 0x3F));
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(std_to_utf8)->Name("std/to_utf8");

void vexel_parse_utf8(benchmark::State &state) {
    // The text is encoded once, before the loop, so only decoding is timed.
    const CharString u = make_mixed_text().utf8();
    for (auto _ : state) {
        String s;
        s.parse_utf8(u.get_data(), u.length());
        benchmark::DoNotOptimize(s.ptr());
    }
}
BENCHMARK(vexel_parse_utf8)->Name("vexel/parse_utf8");

void std_parse_utf8(benchmark::State &state) {
    const CharString u = make_mixed_text().utf8();
    const std::string in(u.get_data(), u.length());
    for (auto _ : state) {
        std::u32string out;
        // A code point takes at least one byte, so the byte count is an upper bound on the number
        // of characters and the output never reallocates.
        out.reserve(in.size());
        for (size_t i = 0; i < in.size();) {
            // The byte must be unsigned: where char is signed, a lead byte such as 0xC3 would be
            // negative, pass the test below 0x80 and be taken for ASCII.
            unsigned char c = in[i];
            char32_t cp;
            int n;
            if (c < 0x80) {
                cp = c;
                n = 1;
            } else if ((c >> 5) == 6) {
                cp = c & 0x1F;
                n = 2;
            } else if ((c >> 4) == 14) {
                cp = c & 0x0F;
                n = 3;
            } else {
                cp = c & 0x07;
                n = 4;
            }
            // Each continuation byte adds its low six bits. For the bytes E2 82 AC, cp starts as
            // 0x2, becomes 0x82 and ends as 0x20AC.
            for (int k = 1; k < n; k++) {
                cp = (cp << 6) | (in[i + k] & 0x3F);
            }
            out += cp;
            i += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(std_parse_utf8)->Name("std/parse_utf8");

// -- Vector --------------------------------------------------------------------------------------

void vexel_vector_push_back(benchmark::State &state) {
    for (auto _ : state) {
        // Starts empty and without a reservation, as the twin does, so the cost of growing to
        // 10000 elements is part of the result.
        Vector<int> v;
        for (int i = 0; i < 10000; i++) {
            v.push_back(i);
        }
        benchmark::DoNotOptimize(v.ptr());
    }
}
BENCHMARK(vexel_vector_push_back)->Name("vexel/vector_push_back");

void std_vector_push_back(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < 10000; i++) {
            v.push_back(i);
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(std_vector_push_back)->Name("std/vector_push_back");

void vexel_vector_copy(benchmark::State &state) {
    Vector<int> src;
    CRASH_COND(src.resize(100000) != OK); // set-up that cannot go on
    for (auto _ : state) {
        Vector<int> copy = src; // shared until written
        benchmark::DoNotOptimize(copy.ptr());
    }
}
BENCHMARK(vexel_vector_copy)->Name("vexel/vector_copy");

void std_vector_copy(benchmark::State &state) {
    // Shared until written on the engine's side: a shared pointer to the elements here too.
    const std::shared_ptr<const std::vector<int>> src = std::make_shared<const std::vector<int>>(100000);
    for (auto _ : state) {
        std::shared_ptr<const std::vector<int>> copy = src;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(std_vector_copy)->Name("std/vector_copy");

// -- Interned names ------------------------------------------------------------------------------

// The name table lives for the whole benchmark program, set up once by whichever case runs first.
void ensure_name_table() {
    // A function-local static is initialised once, on the first call, so setup() runs a single
    // time however many cases call this and however often the library re-enters them.
    static const bool ready = [] {
        StringName::setup();
        return true;
    }();
    (void)ready;
}

std::vector<String> name_texts() {
    // A thousand distinct texts, "property_name_0" to "property_name_999". Their long common
    // prefix means a comparison of two of them has to read to the digits before it finds a
    // difference.
    std::vector<String> names;
    for (int i = 0; i < 1000; i++) {
        names.push_back("property_name_" + itos(i));
    }
    return names;
}

void vexel_string_name_intern(benchmark::State &state) {
    ensure_name_table();
    const std::vector<String> texts = name_texts();
    // Has to be built before the loop and stay in scope through it: it is what puts all the names
    // in the table ahead of the timing.
    std::vector<StringName> keep(texts.begin(), texts.end()); // interned already: lookups only
    for (auto _ : state) {
        for (const String &t : texts) {
            StringName n(t);
            benchmark::DoNotOptimize(n.hash());
        }
    }
}
BENCHMARK(vexel_string_name_intern)->Name("vexel/name_intern");

void std_string_name_intern(benchmark::State &state) {
    const std::vector<String> texts = name_texts();
    // Only the presence of a key matters here; the mapped 0 is never read.
    std::unordered_map<std::u32string, int> table;
    for (const String &t : texts) {
        table.emplace(std::u32string(t.c_str(), t.c_str() + t.length()), 0);
    }
    for (auto _ : state) {
        for (const String &t : texts) {
            // The table is keyed by u32string, so each lookup first copies the text into a
            // temporary key, and that copy is part of the measured time.
            auto it = table.find(std::u32string(t.c_str(), t.c_str() + t.length()));
            benchmark::DoNotOptimize(it);
        }
    }
}
BENCHMARK(std_string_name_intern)->Name("std/name_intern");

void vexel_string_name_compare(benchmark::State &state) {
    ensure_name_table();
    // The second text is the first with "_too" added, so the two are different names that share
    // the whole of the shorter one.
    const StringName a("a_rather_long_property_name_that_takes_time_to_compare");
    const StringName b("a_rather_long_property_name_that_takes_time_to_compare_too");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b); // one pointer comparison
    }
}
BENCHMARK(vexel_string_name_compare)->Name("vexel/name_compare");

void std_string_name_compare(benchmark::State &state) {
    const std::u32string a = U"a_rather_long_property_name_that_takes_time_to_compare";
    const std::u32string b = U"a_rather_long_property_name_that_takes_time_to_compare_too";
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(std_string_name_compare)->Name("std/name_compare");

// -- Maps ----------------------------------------------------------------------------------------

constexpr int kMapSize = 10000;

std::vector<int> shuffled_keys() {
    // The keys are the multiples of 7919 from 0 to 9999 * 7919 = 79182081, which fits in an int.
    // They are all distinct, so each insertion in the map cases adds an element and none
    // overwrites one.
    std::vector<int> keys(kMapSize);
    for (int i = 0; i < kMapSize; i++) {
        keys[i] = i * 7919;
    }
    // The fixed seed gives the same order on every call, so all map cases insert and look up in
    // one identical, non-ascending sequence.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

void vexel_hash_map_insert(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    for (auto _ : state) {
        // The map is local to the iteration, so building it from empty and destroying it with its
        // 10000 elements are both timed. The other insert cases do the same.
        HashMap<int, int> m;
        for (int k : keys) {
            m.set(k, k);
        }
        benchmark::DoNotOptimize(m.size());
    }
}
BENCHMARK(vexel_hash_map_insert)->Name("vexel/hash_map_insert");

void std_hash_map_insert(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    for (auto _ : state) {
        std::unordered_map<int, int> m;
        for (int k : keys) {
            m[k] = k;
        }
        benchmark::DoNotOptimize(m.size());
    }
}
BENCHMARK(std_hash_map_insert)->Name("std/hash_map_insert");

void vexel_hash_map_lookup(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    HashMap<int, int> m;
    for (int k : keys) {
        m.set(k, k);
    }
    for (auto _ : state) {
        // Needs 64 bits: the values add up to 7919 * 49995000 = 395910405000, far beyond the range
        // of a 32-bit int.
        int64_t sum = 0;
        for (int k : keys) {
            // The pointer is dereferenced unchecked because each key looked up was inserted above
            // from the same list. The other lookup cases rest on the same rule, so the fill and
            // the lookup must keep using the same keys.
            sum += *m.getptr(k);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(vexel_hash_map_lookup)->Name("vexel/hash_map_lookup");

// The same lookups in a HashMap whose table grows at one element per bucket on average, as the
// standard map's does, instead of the engine's eight (no twin: it shows what the longer chains of
// the engine's fixed growth rule cost, not a form the engine uses).
void vexel_hash_map_lookup_short_chains(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    // Only the map's type differs from vexel_hash_map_lookup. Keys, order and loop have to stay
    // the same as there for the two times to show the effect of the chain length alone.
    HashMap<int, int, HashMapHasherDefault, HashMapComparatorDefault<int>, 3, 1> m;
    for (int k : keys) {
        m.set(k, k);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k : keys) {
            sum += *m.getptr(k);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(vexel_hash_map_lookup_short_chains)->Name("vexel/hash_map_lookup_short_chains");

void std_hash_map_lookup(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    std::unordered_map<int, int> m;
    for (int k : keys) {
        m[k] = k;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k : keys) {
            // Uses find rather than operator[], which would have to be ready to insert a missing
            // key and so would not be a pure lookup.
            sum += m.find(k)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(std_hash_map_lookup)->Name("std/hash_map_lookup");

void vexel_map_insert(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    for (auto _ : state) {
        Map<int, int> m;
        for (int k : keys) {
            m.insert(k, k);
        }
        benchmark::DoNotOptimize(m.size());
    }
}
BENCHMARK(vexel_map_insert)->Name("vexel/map_insert");

void std_map_insert(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    for (auto _ : state) {
        std::map<int, int> m;
        for (int k : keys) {
            m[k] = k;
        }
        benchmark::DoNotOptimize(m.size());
    }
}
BENCHMARK(std_map_insert)->Name("std/map_insert");

void vexel_map_lookup(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    Map<int, int> m;
    for (int k : keys) {
        m.insert(k, k);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k : keys) {
            sum += m.find(k)->get();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(vexel_map_lookup)->Name("vexel/map_lookup");

void std_map_lookup(benchmark::State &state) {
    const std::vector<int> keys = shuffled_keys();
    std::map<int, int> m;
    for (int k : keys) {
        m[k] = k;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int k : keys) {
            sum += m.find(k)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(std_map_lookup)->Name("std/map_lookup");

// -- Sort ----------------------------------------------------------------------------------------

std::vector<int> random_ints(int p_count) {
    // The fixed seed makes both sort cases work on the same sequence in every run.
    std::mt19937 rng(42);
    std::vector<int> v(p_count);
    for (int &x : v) {
        // The generator yields 32-bit unsigned values; the cast turns those from 2^31 up into
        // negative numbers, so the data covers both signs.
        x = (int)rng();
    }
    return v;
}

void vexel_sort(benchmark::State &state) {
    const std::vector<int> data = random_ints(100000);
    for (auto _ : state) {
        // Sorting happens in place, so each iteration needs a fresh unsorted copy; otherwise all
        // but the first would sort data already in order. The clock is stopped while that copy is
        // made, as it is not part of the sort.
        state.PauseTiming();
        Vector<int> v;
        CRASH_COND(v.resize((int)data.size()) != OK); // set-up that cannot go on
        // The resize above must come first, since this writes data.size() ints straight into the
        // vector's storage.
        memcpy(v.ptrw(), data.data(), data.size() * sizeof(int));
        state.ResumeTiming();
        v.sort();
        benchmark::DoNotOptimize(v.ptr());
    }
}
BENCHMARK(vexel_sort)->Name("vexel/sort");

void std_sort(benchmark::State &state) {
    const std::vector<int> data = random_ints(100000);
    for (auto _ : state) {
        state.PauseTiming();
        // Makes the same fresh copy as the engine's case, also with the clock stopped. The vector
        // is destroyed after timing resumes, on both sides alike.
        std::vector<int> v = data;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(std_sort)->Name("std/sort");

} // namespace
