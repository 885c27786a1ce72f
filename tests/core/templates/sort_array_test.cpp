/*
 * Checks SortArray's sorting and nth-element selection against std::sort. Both work in place under
 * a depth budget and turn to a heap method when it runs out, so some tests call introsort() or
 * introselect() directly with a budget of 0 to reach that path. Wherever order alone is not
 * enough, the result is sorted again and compared, to show that no element was lost or doubled.
 */
#include "core/templates/sort_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {
// Says that a comes before b and b before a, and even that a value comes before itself, so no
// order can satisfy it.
struct AlwaysBefore {
    bool operator()(int, int) const { return true; }
};
struct ByFirst {
    bool operator()(const std::pair<int, int> &a, const std::pair<int, int> &b) const { return a.first < b.first; }
};
} // namespace

TEST(SortArray, SortsEveryShapeOfInput) {
    std::mt19937 rng(1234);
    for (int n : {0, 1, 2, 16, 17, 100, 5000}) {
        // Four shapes for each size: random with repeats, ascending, descending, and all equal.
        std::vector<std::vector<int>> inputs(4, std::vector<int>(n));
        for (int i = 0; i < n; i++) {
            inputs[0][i] = (int)(rng() % 1000);
            inputs[1][i] = i;
            inputs[2][i] = n - i;
            inputs[3][i] = 7;
        }
        for (std::vector<int> &in : inputs) {
            SCOPED_TRACE(n);
            ReportCounter reports;
            std::vector<int> expected = in;
            std::sort(expected.begin(), expected.end());
            SortArray<int, Comparator<int>, true> sorter;
            sorter.sort(in.data(), n);
            EXPECT_EQ(in, expected);
            // A consistent comparator must raise no report, even when all keys are equal.
            EXPECT_EQ(reports.count(), 0);
        }
    }
}

TEST(SortArray, DepthLimitZeroHeapSortsTheRange) {
    std::vector<int> v = {9, 4, 7, 1, 8, 2, 6, 3, 5, 0, 19, 14, 17, 11, 18, 12, 16, 13, 15, 10};
    SortArray<int> sorter;
    sorter.introsort(0, (int)v.size(), v.data(), 0);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST(SortArray, ContradictoryComparatorIsReportedAndKeepsAPermutation) {
    ReportCounter reports;
    std::vector<int> v(64);
    for (int i = 0; i < 64; i++) {
        v[i] = i;
    }
    testing::internal::CaptureStderr();
    SortArray<int, AlwaysBefore, true> sorter;
    sorter.sort(v.data(), (int)v.size());
    testing::internal::GetCapturedStderr();
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "bad comparison function; sorting will be broken");
    // The order left by the broken comparator is not checked. Sorting the distinct values 0 to 63
    // again and finding each at its own index proves that all survived.
    std::sort(v.begin(), v.end());
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(v[i], i);
    }
}

TEST(SortArray, IsNotStable) {
    // Equal keys may be reordered; only the keys are ordered.
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < 40; i++) {
        v.push_back({i % 3, i});
    }
    SortArray<std::pair<int, int>, ByFirst> sorter;
    sorter.sort(v.data(), (int)v.size());
    for (size_t i = 1; i < v.size(); i++) {
        EXPECT_LE(v[i - 1].first, v[i].first);
    }
}

TEST(SortArray, NthElementPlacesTheSortedElement) {
    std::mt19937 rng(99);
    SortArray<int> sorter;
    for (int n : {1, 2, 3, 4, 17, 200}) {
        for (int nth = 0; nth < n; nth++) {
            std::vector<int> v(n);
            for (int &x : v) {
                x = (int)(rng() % 20); // many ties
            }
            std::vector<int> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            // Depth 0 forces the heap selection; the default budget takes the partitioning path.
            for (int depth : {0, -1}) {
                // Selection reorders its input, so each method gets a fresh copy of the same
                // values.
                std::vector<int> w = v;
                // -1 only marks the default path here and is not passed on as a depth.
                if (depth < 0) {
                    sorter.nth_element(0, n, nth, w.data());
                } else {
                    // The argument order differs: introselect() takes nth before the end of the
                    // range, nth_element() after it.
                    sorter.introselect(0, nth, n, w.data(), depth);
                }
                ASSERT_EQ(w[nth], sorted[nth]) << n << " " << nth << " " << depth;
                for (int i = 0; i < n; i++) {
                    // Ties may fall on either side of nth, so both comparisons allow equality.
                    ASSERT_TRUE(i < nth ? w[i] <= w[nth] : w[i] >= w[nth]) << n << " " << nth << " " << i;
                }
                std::sort(w.begin(), w.end());
                ASSERT_EQ(w, sorted);
            }
        }
    }
}
