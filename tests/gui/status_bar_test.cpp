/*
 * Checks status_figures against a table of cases, where each row gives the inputs and the expected
 * fraction, label, elapsed seconds and next-pass figures. The loop passes every row through the
 * function and compares each returned field, and SCOPED_TRACE names the row that fails.
 */
#include "gui/status_bar.h"

#include <gtest/gtest.h>

namespace {

// Nanoseconds per second, so the row timestamps read as whole seconds.
constexpr int64_t second = 1000000000;

struct StatusCase {
    const char* what;
    int32_t done, target;
    // These are nanosecond timestamps: the "three of sixteen" row expects 3.0 elapsed seconds from
    // now at 4 s and start at 1 s.
    int64_t now, start, last_pass;
    float fraction;
    const char* label;
    double elapsed;
    bool next_known;
    double next_in;
};

TEST(StatusFiguresTest, Table) {
    const StatusCase cases[] = {
        {"before any render", 0, 1, 5 * second, 0, 0, 0.0f, "-> SL 0", 0.0, false, 0.0},
        {"three of sixteen", 3, 16, 4 * second, 1 * second, 3 * second, 0.5f, "-> SL 2", 3.0, true, 1.0},
        {"one of sixteen", 1, 16, 3 * second, 1 * second, 2 * second, 0.0f, "-> SL 1", 2.0, true, 2.0},
        {"sixteen of sixteen", 16, 16, 9 * second, 1 * second, 4 * second, 1.0f, "done", 3.0, false, 0.0},
        {"target lowered below done", 16, 8, 9 * second, 1 * second, 4 * second, 1.0f, "done", 3.0, false, 0.0},
        {"last pass before start", 4, 4, 9 * second, 2 * second, 1 * second, 1.0f, "done", 7.0, false, 0.0},
        {"no time yet", 2, 16, 1 * second, 1 * second, 1 * second, 0.0f, "-> SL 2", 0.0, true, 0.0},
        {"near the 32-bit top", 1 << 30, INT32_MAX, 2 * second, 1 * second, 1 * second, 0.0f, "-> SL 31", 1.0,
         true, 1.0},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        const StatusFigures s = status_figures(c.done, c.target, c.now, c.start, c.last_pass);
        EXPECT_EQ(s.done, c.done);
        EXPECT_EQ(s.target, c.target);
        // The float and double fields are compared with EXPECT_FLOAT_EQ and EXPECT_DOUBLE_EQ,
        // which allow rounding within a few ULPs.
        EXPECT_FLOAT_EQ(s.fraction, c.fraction);
        EXPECT_EQ(s.label, c.label);
        EXPECT_DOUBLE_EQ(s.elapsed_s, c.elapsed);
        EXPECT_EQ(s.next_known, c.next_known);
        EXPECT_DOUBLE_EQ(s.next_in_s, c.next_in);
    }
}

}  // namespace
