#include "core/string/string_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/register_core_types.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

class StringNameTest : public testing::Test {};

uint32_t djb2_latin1(const std::string &p_bytes) {
    uint32_t h = 5381;
    for (unsigned char c : p_bytes) {
        h = h * 33 + c;
    }
    return h;
}

TEST_F(StringNameTest, EveryFormOfOneTextSharesOneRecord) {
    const StringName from_string(String("position"));
    const StringName from_bytes("position");
    const StringName from_static(StaticCString::create("position"));
    const StringName from_scs = _scs_create("position");

    EXPECT_EQ(from_string, from_bytes);
    EXPECT_EQ(from_string, from_static);
    EXPECT_EQ(from_string, from_scs);
    EXPECT_EQ(from_string.hash(), djb2_latin1("position"));
    EXPECT_EQ(HashMapHasherDefault::hash(from_static), from_string.hash());
    EXPECT_TRUE(String(from_static) == "position");

    EXPECT_NE(StringName("Position"), from_bytes);
}

TEST_F(StringNameTest, StaticTextFirstIsSharedByLaterStringForms) {
    // The record keeps the static pointer; later interning from bytes or a String must find it.
    static const char text[] = "static_first_text";
    const StringName first(StaticCString::create(text));
    const StringName later_bytes("static_first_text");
    const StringName later_string(String("static_first_text"));
    EXPECT_EQ(first, later_bytes);
    EXPECT_EQ(first, later_string);
}

TEST_F(StringNameTest, EmptyInputsGiveTheEmptyName) {
    ReportCounter reports;
    const StringName names[] = {StringName(String()), StringName(""), StringName((const char *)nullptr),
                                _scs_create("")};
    for (const StringName &name : names) {
        EXPECT_EQ(name, StringName());
        EXPECT_EQ(name.hash(), 0u);
        EXPECT_TRUE(String(name).empty());
    }
    EXPECT_EQ(reports.count(), 0);

    // The static form insists on a text.
    const StringName from_empty(StaticCString::create(""));
    const StringName from_null(StaticCString::create(nullptr));
    EXPECT_EQ(from_empty, StringName());
    EXPECT_EQ(from_null, StringName());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!p_static_string.ptr || !p_static_string.ptr[0]\" is true.");
    EXPECT_EQ(reports.last().function, "StringName");
    EXPECT_EQ(reports.last().file, "core/string/string_name.cpp");
}

TEST_F(StringNameTest, BytesAreWidenedAsLatin1) {
    const char bytes[] = "caf\xE9";
    const CharType units[] = {'c', 'a', 'f', 0xE9, 0};

    const StringName from_bytes(bytes);
    const StringName from_units{String(units)};
    const StringName from_static(StaticCString::create(bytes));

    EXPECT_EQ(from_bytes, from_units);
    EXPECT_EQ(from_static, from_units);
    EXPECT_EQ(from_bytes.hash(), djb2_latin1(bytes));
    EXPECT_TRUE(String(from_static) == String(units));
}

TEST_F(StringNameTest, TextEqualityComparesTheText) {
    const StringName dynamic_name("alpha");
    const StringName static_name(StaticCString::create("beta"));

    EXPECT_TRUE(dynamic_name == "alpha");
    EXPECT_TRUE(dynamic_name == String("alpha"));
    EXPECT_TRUE(static_name == "beta");
    EXPECT_TRUE(static_name == String("beta"));
    EXPECT_TRUE(dynamic_name != "alph");
    EXPECT_TRUE(static_name != String("betas"));

    const StringName empty;
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(empty == String());
    EXPECT_TRUE(empty == (const char *)nullptr);
    EXPECT_TRUE(empty != "a");
    EXPECT_FALSE(dynamic_name == (const char *)nullptr);
}

TEST_F(StringNameTest, RecordLivesAsLongAsItsLastHolder) {
    const uint64_t before = Memory::get_alloc_count();
    {
        StringName a("record_life_text");
        const uint64_t with_record = Memory::get_alloc_count();
        EXPECT_GT(with_record, before);

        StringName b(a);
        StringName c;
        c = b;
        c = c; // self-assignment keeps the reference
        StringName d("record_life_text");
        EXPECT_EQ(Memory::get_alloc_count(), with_record); // all four share the record
        EXPECT_EQ(c, a);
        EXPECT_EQ(d, a);

        a.unref();
        EXPECT_EQ(a, StringName());
        b = StringName();
        c.unref();
        EXPECT_EQ(Memory::get_alloc_count(), with_record); // d still holds it
        EXPECT_TRUE(d == "record_life_text");
    }
    EXPECT_EQ(Memory::get_alloc_count(), before);

    // Interned again: a fresh record holding the same text.
    const StringName again("record_life_text");
    EXPECT_TRUE(again == "record_life_text");
    EXPECT_EQ(again.hash(), djb2_latin1("record_life_text"));
}

TEST_F(StringNameTest, NamesInOneBucketStayFindableWhileOthersLeave) {
    // "Ac" and "BB" collide under djb2, so they share one chain: unlinking from the head, the middle
    // and the end must leave the rest reachable.
    ASSERT_EQ(djb2_latin1("AcAc"), djb2_latin1("BBBB"));
    ASSERT_EQ(djb2_latin1("AcAc"), djb2_latin1("AcBB"));
    const uint64_t before = Memory::get_alloc_count();
    {
        StringName first("AcAc");
        StringName second("BBBB");
        StringName third("AcBB");
        EXPECT_NE(first, second);
        EXPECT_NE(second, third);

        second.unref(); // middle of the chain
        EXPECT_EQ(StringName("AcAc"), first);
        EXPECT_EQ(StringName("AcBB"), third);
        third.unref(); // head
        EXPECT_EQ(StringName("AcAc"), first);
        StringName back("BBBB");
        first.unref(); // now the end
        EXPECT_EQ(StringName("BBBB"), back);
    }
    EXPECT_EQ(Memory::get_alloc_count(), before);
}

TEST_F(StringNameTest, OrderIsByRecordAndConsistent) {
    const StringName a("order_a");
    const StringName b("order_b");
    const StringName empty;
    EXPECT_NE(a < b, b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(empty < a);
    EXPECT_FALSE(a < empty);
    EXPECT_FALSE(StringName("order_a") < a); // the same record is never less than itself
}

TEST_F(StringNameTest, AlphabeticalLessOrdersByCodeUnits) {
    struct Case {
        StringName a;
        StringName b;
        bool less;
    };
    const CharType negative_unit[] = {'a', -1, 0};
    const Case cases[] = {
        {StringName("Alpha"), StringName("alpha"), true}, // 'A' (65) before 'a' (97)
        {StringName("alpha"), StringName("Alpha"), false},
        {StringName("a"), StringName("ab"), true}, // a proper prefix first
        {StringName("ab"), StringName("a"), false},
        {StringName("same"), StringName("same"), false},
        {StringName(), StringName("a"), true},
        {StringName("a"), StringName(), false},
        {StringName(), StringName(), false},
        {_scs_create("b"), StringName("a"), false},                 // static against stored text
        {StringName("z"), _scs_create("\xE9"), true},               // 0xE9 read as 233, not negative
        {StringName("a"), StringName(String(negative_unit)), true}, // still a prefix
    };
    const StringName::AlphabeticalLess less;
    for (const Case &c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.less) << String(c.a).utf8().get_data() << " < " << String(c.b).utf8().get_data();
    }
}

TEST_F(StringNameTest, SetupTwiceIsRefusedAndKeepsTheTable) {
    const StringName kept("kept_across_setup");
    ReportCounter reports;
    StringName::setup();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"configured\" is true.");
    EXPECT_EQ(reports.last().function, "setup");
    EXPECT_EQ(StringName("kept_across_setup"), kept);
}

TEST_F(StringNameTest, ConcurrentInterningAndDroppingKeepsOneTable) {
    const uint64_t before = Memory::get_alloc_count();
    const char *texts[] = {"shared_0", "shared_1", "shared_2", "shared_3"};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 3000; i++) {
                const char *text = texts[(i + t) % 4];
                StringName a(text);
                StringName b = (i & 1) ? StringName(String(text)) : StringName(StaticCString::create(text));
                StringName c(a);
                // While a is held the record cannot go away, so every interning meets it.
                if (a != b || c != a || !(c == text)) {
                    mismatches++;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(Memory::get_alloc_count(), before); // every record went with its last name
}

// -- The table's life -------------------------------------------------------------------------------

struct PrintedLines {
    PrintHandlerList handler;
    std::vector<std::string> lines;

    static void _on_print(void *p_self, const String &p_string, bool) {
        static_cast<PrintedLines *>(p_self)->lines.push_back(p_string.utf8().get_data());
    }
    PrintedLines() {
        handler.printfunc = &PrintedLines::_on_print;
        handler.userdata = this;
        add_print_handler(&handler);
    }
    ~PrintedLines() { remove_print_handler(&handler); }
};

TEST(StringNameLifecycle, NamesAreRefusedOutsideTheTablesLife) {
    CorePause paused;
    ReportCounter reports;
    {
        StringName before("x");
        EXPECT_EQ(before.hash(), 0u); // the empty name
        StringName copy(before);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!configured\" is true.");
        EXPECT_EQ(reports.reports()[0].function, "StringName");
        EXPECT_EQ(reports.reports()[0].file, "core/string/string_name.cpp");
    }
    // Both destructors report through unref.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(3), "Condition \"!configured\" is true.");
    EXPECT_EQ(reports.last().function, "unref");
}

TEST(StringNameLifecycle, ShutDownListsTheNamesStillAlive) {
    CorePause paused;
    OS os;
    os.set_stdout_verbose(true);
    PrintedLines printed;
    ReportCounter reports;
    {
        register_core_types();
        StringName one("orphan_one");
        StringName two(String("orphan_two"));
        StringName three(StaticCString::create("orphan_three"));
        { StringName gone("released_before_exit"); }
        unregister_core_types();

        ASSERT_EQ(printed.lines.size(), 4u);
        std::vector<std::string> orphans(printed.lines.begin(), printed.lines.begin() + 3);
        std::sort(orphans.begin(), orphans.end());
        EXPECT_EQ(orphans, (std::vector<std::string>{"Orphan StringName: orphan_one", "Orphan StringName: orphan_three",
                                                     "Orphan StringName: orphan_two"}));
        EXPECT_EQ(printed.lines[3], "StringName: 3 unclaimed string names at exit.");
        EXPECT_EQ(reports.count(), 0);
    }
    // The three names outlived the table: their release reports instead of touching freed records.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"!configured\" is true.");
}

TEST(StringNameLifecycle, ANameSurvivesAShutDownAndANewSetup) {
    CorePause paused; // the test ends with the table shut: the next test must find it as usual
    StringName::setup();
    StringName kept("survivor");
    StringName held_static(StaticCString::create("static_survivor"));
    StringName::cleanup();
    StringName::setup(); // a second start-up in the same process

    ReportCounter reports;
    EXPECT_EQ(StringName("survivor"), kept); // the same record, found again
    EXPECT_EQ(String(kept), String("survivor"));
    EXPECT_EQ(StringName("static_survivor"), held_static);
    kept.unref();
    held_static.unref();
    EXPECT_EQ(reports.count(), 0);
    StringName fresh("survivor"); // its record went with the last holder: a new one is made
    EXPECT_EQ(String(fresh), String("survivor"));
    fresh.unref();
    StringName::cleanup();
}

// A cached name is interned once and kept by its cache, which the shut-down empties before it lists
// the names still held: the cache is never an orphan. After a restart the cache interns again; while
// the table is closed it refuses, as every constructor does.
TEST(StringNameLifecycle, ACachedNameLastsForTheTablesLife) {
    CorePause paused;
    OS os;
    os.set_stdout_verbose(true);
    PrintedLines printed;
    static StringName::Cached cache;
    for (int start = 0; start < 2; start++) {
        StringName::setup();
        {
            const StringName first = cache.get("cached_text");
            EXPECT_EQ(String(first), String("cached_text"));
            EXPECT_EQ(cache.get("cached_text"), first);
            EXPECT_EQ(StringName("cached_text"), first);
        }
        StringName::cleanup();
        EXPECT_TRUE(printed.lines.empty()) << printed.lines.front();
    }

    ReportCounter reports;
    EXPECT_EQ(cache.get("cached_text").hash(), 0u); // the empty name, refused
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!configured\" is true.");
}

TEST(StringNameLifecycle, QuietShutDownPrintsNothing) {
    CorePause paused;
    OS os; // not verbose
    PrintedLines printed;
    StringName::setup();
    StringName alive("quiet_orphan");
    StringName::cleanup();
    EXPECT_TRUE(printed.lines.empty());

    ReportCounter reports;
    alive.unref(); // after the close: reported, nothing else
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(StringNameTest, MovesHandTheRecordOverAndLeaveTheSourceEmpty) {
    static_assert(std::is_nothrow_move_constructible<StringName>::value, "");
    StringName a("moved_name");
    const StringName same("moved_name");
    StringName b(std::move(a));
    EXPECT_EQ(b, same);
    EXPECT_EQ(a, StringName());
    a = StringName("other");
    EXPECT_EQ(String(a), "other");
    a = std::move(b);
    EXPECT_EQ(a, same);
    EXPECT_EQ(b, StringName());
    EXPECT_EQ(String(b), "");
}

} // namespace

namespace {

// Eight threads intern, copy and drop the same few texts at once: each text keeps one record, and
// every record goes when its last name does.
TEST_F(StringNameTest, InterningFromEightThreadsKeepsOneRecordPerText) {
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    const StringName anchor("stress_text_0"); // one record kept alive throughout
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&mismatches, &anchor, t] {
            for (int i = 0; i < 2000; i++) {
                const String text = String("stress_text_") + itos((i + t) % 16);
                const StringName a(text);
                const StringName b = a;
                StringName c(text);
                if (a != b || a != c || String(c) != text) {
                    mismatches++;
                }
                if ((i + t) % 16 == 0 && a != anchor) {
                    mismatches++;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
