// sRGB decoding and the 400-entry gradient ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compiler/gradient_table.h"

namespace {

// Builds a point with only its index and its colour set, so every other GradientPoint field keeps
// its default.
GradientPoint point(int index, uint8_t r, uint8_t g, uint8_t b) {
    GradientPoint p;
    p.index = index;
    p.r = r;
    p.g = g;
    p.b = b;
    return p;
}

// Only the smooth flag and the points differ from a default Layer; build_gradient_table reads
// these two fields.
Layer gradient_layer(bool smooth, std::vector<GradientPoint> points) {
    Layer layer;
    layer.gradient_smooth = smooth;
    layer.gradient = std::move(points);
    return layer;
}

// The 8-bit channel value behind a linear table value.
int byte_of(float linear) {
    // Inverts srgb_to_linear by trying each byte with exact float equality. This works only
    // because interpolation happens on 8-bit values, which are truncated and then decoded, so each
    // table entry equals some decoded byte. Any other value reports a failure and gives -1. The
    // strict increase checked in SrgbToLinear makes the match unique.
    for (int v = 0; v < 256; ++v) {
        if (srgb_to_linear(v) == linear) return v;
    }
    ADD_FAILURE() << "no 8-bit value decodes to " << linear;
    return -1;
}

// The table is flat with three floats per entry in r, g, b order, so entry 5, channel 2 is
// table[17].
int channel_at(const std::vector<float>& table, int entry, int channel) { return byte_of(table[entry * 3 + channel]); }

}  // namespace

TEST(SrgbToLinear, Table) {
    EXPECT_EQ(srgb_to_linear(0), 0.0f);
    EXPECT_EQ(srgb_to_linear(255), 1.0f);
    // Small values lie on the straight part of the sRGB curve and are only scaled. 128 lies on the
    // power part.
    EXPECT_FLOAT_EQ(srgb_to_linear(10), (10.0f / 255.0f) / 12.92f);
    EXPECT_NEAR(srgb_to_linear(128), 0.2158605, 1e-6);  // mid-grey
    // Only the low byte counts, so 0x123456 decodes like 0x56.
    EXPECT_EQ(srgb_to_linear(0x123456), srgb_to_linear(0x56));
    for (uint32_t v = 1; v < 256; ++v) EXPECT_LT(srgb_to_linear(v - 1), srgb_to_linear(v)) << v;
}

TEST(GradientTable, NoPointsIsBlack) {
    for (bool smooth : {false, true}) {
        const std::vector<float> table = build_gradient_table(gradient_layer(smooth, {}));
        // 400 entries of three channels give 1200 floats even with no points.
        ASSERT_EQ(table.size(), 1200u);
        EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](float v) { return v == 0.0f; }));
    }
}

TEST(GradientTable, SinglePointFillsTheRing) {
    for (bool smooth : {false, true}) {
        // A point at the start, in the middle and at the last entry shows that a lone point
        // colours the whole ring wherever it sits.
        for (int index : {0, 123, 399}) {
            const std::vector<float> table = build_gradient_table(gradient_layer(smooth, {point(index, 10, 128, 255)}));
            ASSERT_EQ(table.size(), 1200u);
            for (int e = 0; e < gradient_entries; ++e) {
                ASSERT_EQ(table[e * 3 + 0], srgb_to_linear(10)) << "entry " << e;
                ASSERT_EQ(table[e * 3 + 1], srgb_to_linear(128)) << "entry " << e;
                ASSERT_EQ(table[e * 3 + 2], srgb_to_linear(255)) << "entry " << e;
            }
        }
    }
}

TEST(GradientTable, LinearBetweenTwoPoints) {
    const std::vector<float> table =
        build_gradient_table(gradient_layer(false, {point(0, 0, 0, 0), point(200, 255, 255, 255)}));
    // Traced: entry 50 is a quarter of the way from 0 to 255, so 63.75 becomes 63. From 200 the
    // segment runs back to the point at 0 over 200 entries. So 300 is halfway (127), and 399 is
    // one step short of black (255*1/200 = 1.275, kept as 1).
    const std::pair<int, int> expected[] = {
        {0, 0}, {100, 127} /* 127.5 truncated */, {200, 255}, {300, 127}, {399, 1} /* 255 * 1/200 */, {50, 63}};
    for (const auto& [entry, value] : expected) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(channel_at(table, entry, c), value) << "entry " << entry;
    }
    // From 200 onwards the segment heads back to black across the end of the ring, so the red
    // channel may only fall.
    for (int e = 201; e < gradient_entries; ++e) {
        EXPECT_LE(channel_at(table, e, 0), channel_at(table, e - 1, 0)) << "back towards black across the end, entry " << e;
    }
}

TEST(GradientTable, LinearAcrossTheEndOfTheRing) {
    // Entries before the first point run from the last point (250, black) to it.
    const std::vector<float> table =
        build_gradient_table(gradient_layer(false, {point(50, 255, 0, 0), point(250, 0, 0, 0)}));
    // The segment runs from black at 250 over 200 entries to red at 50+400. Entry 0 is 150 entries
    // in: 255*150/200 = 191.25, kept as 191. Entry 49 is 199 in: 253.725, kept as 253.
    EXPECT_EQ(channel_at(table, 0, 0), 191);   // 150 of 200 entries from black to red
    EXPECT_EQ(channel_at(table, 49, 0), 253);  // 199 of 200
    EXPECT_EQ(channel_at(table, 50, 0), 255);
    // 350 is 100 of 200 entries after black at 250, so 127.5 is kept as 127.
    EXPECT_EQ(channel_at(table, 350, 0), 127);
}

TEST(GradientTable, UnsortedAndWrappedIndexesGiveTheSameTable) {
    const std::vector<GradientPoint> sorted = {point(0, 255, 0, 0), point(120, 0, 255, 0), point(300, 0, 0, 255),
                                               point(399, 20, 30, 40)};
    const std::vector<GradientPoint> shuffled = {point(300, 0, 0, 255), point(0, 255, 0, 0), point(399, 20, 30, 40),
                                                 point(120, 0, 255, 0)};
    // Beyond 0..399 an index wraps as the scene reader wraps it.
    const std::vector<GradientPoint> wrapped = {point(400, 255, 0, 0), point(520, 0, 255, 0), point(-100, 0, 0, 255),
                                                point(-1, 20, 30, 40)};
    // Traced wrapping: 400 becomes 0, 520 becomes 120, -100 becomes 300 and -1 becomes 399. Whole
    // float vectors are compared in both modes, so neither order nor wrapping may change a single
    // value.
    for (bool smooth : {false, true}) {
        const std::vector<float> reference = build_gradient_table(gradient_layer(smooth, sorted));
        EXPECT_EQ(build_gradient_table(gradient_layer(smooth, shuffled)), reference);
        EXPECT_EQ(build_gradient_table(gradient_layer(smooth, wrapped)), reference);
    }
}

// Gaps of 37, 53, 10, 160, 130 and 10 entries, with channels that both rise and fall, check that
// the smooth curve never overshoots either end of a segment.
TEST(GradientTable, SmoothStaysBetweenItsPoints) {
    const std::vector<GradientPoint> points = {point(0, 0, 255, 10), point(37, 255, 0, 200), point(90, 40, 128, 200),
                                               point(100, 250, 10, 0), point(260, 0, 200, 255), point(390, 128, 0, 60)};
    const std::vector<float> table = build_gradient_table(gradient_layer(true, points));
    for (size_t k = 0; k < points.size(); ++k) {
        const GradientPoint& a = points[k];
        const GradientPoint& b = points[(k + 1) % points.size()];
        // The last segment runs from 390 to the first point, so its end becomes 0+400. Entries
        // 390..399 are then checked and wrapped by the modulo below.
        const int end = k + 1 < points.size() ? b.index : b.index + gradient_entries;
        for (int c = 0; c < 3; ++c) {
            const int va = c == 0 ? a.r : c == 1 ? a.g : a.b;
            const int vb = c == 0 ? b.r : c == 1 ? b.g : b.b;
            // Each point's own entry holds its colour exactly, not a blend.
            EXPECT_EQ(channel_at(table, a.index, c), va) << "point " << a.index;
            for (int e = a.index; e < end; ++e) {
                const int v = channel_at(table, e % gradient_entries, c);
                EXPECT_GE(v, std::min(va, vb)) << "entry " << e << " channel " << c;
                EXPECT_LE(v, std::max(va, vb)) << "entry " << e << " channel " << c;
            }
        }
    }
}

TEST(GradientTable, SmoothPeakHasAFlatTangent) {
    // Secants of opposite sign around the point at 100: the curve levels off there
    // instead of overshooting, and rises monotonically before it.
    const std::vector<float> table = build_gradient_table(
        gradient_layer(true, {point(0, 0, 0, 0), point(100, 255, 0, 0), point(200, 0, 0, 0)}));
    // The red channel must rise, or at least not fall, all the way from black at 0 to the peak.
    for (int e = 1; e <= 100; ++e) EXPECT_GE(channel_at(table, e, 0), channel_at(table, e - 1, 0)) << e;
    EXPECT_EQ(channel_at(table, 100, 0), 255);
    EXPECT_GE(channel_at(table, 99, 0), 254);
    EXPECT_GE(channel_at(table, 101, 0), 254);
    // The segment from 200 back to 0 joins black to black, so the smooth curve must stay exactly
    // black there.
    for (int e = 200; e < gradient_entries; ++e) EXPECT_EQ(channel_at(table, e, 0), 0) << e;
}

TEST(GradientTable, SharedIndexIsAHardStep) {
    // Red at 0, green and then blue at 100, white at 300. The empty segment
    // between the two points at 100 must not repaint the ring.
    const std::vector<GradientPoint> points = {point(0, 255, 0, 0), point(100, 0, 255, 0), point(100, 0, 0, 255),
                                               point(300, 255, 255, 255)};
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "linear");
        const std::vector<float> table = build_gradient_table(gradient_layer(smooth, points));
        const struct {
            int entry;
            int r, g, b;
        } exact[] = {{0, 255, 0, 0}, {100, 0, 0, 255}, {300, 255, 255, 255}};
        for (const auto& e : exact) {
            EXPECT_EQ(channel_at(table, e.entry, 0), e.r) << e.entry;
            EXPECT_EQ(channel_at(table, e.entry, 1), e.g) << e.entry;
            EXPECT_EQ(channel_at(table, e.entry, 2), e.b) << e.entry;
        }
        // Before the step the colour runs from red towards green, without blue.
        EXPECT_GE(channel_at(table, 99, 1), 240);
        EXPECT_LE(channel_at(table, 99, 0), 15);
        for (int e = 0; e < 100; ++e) EXPECT_EQ(channel_at(table, e, 2), 0) << e;
        // After it from blue towards white, without a trace of green beyond white's share.
        for (int e = 101; e < 300; ++e) {
            // Blue to white raises red and green together while blue stays at 255. Any green left
            // over from the point at 100 would break r == g.
            EXPECT_EQ(channel_at(table, e, 0), channel_at(table, e, 1)) << e;
            EXPECT_EQ(channel_at(table, e, 2), 255) << e;
        }
    }
}

TEST(GradientTable, TwoPointsAtOneIndexSpanTheRing) {
    // The later point holds the shared entry; the ring runs from it to the earlier one.
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "linear");
        const std::vector<float> table =
            build_gradient_table(gradient_layer(smooth, {point(200, 255, 0, 0), point(200, 0, 0, 255)}));
        // Entry 200 holds blue, the later point.
        EXPECT_EQ(channel_at(table, 200, 2), 255);
        EXPECT_EQ(channel_at(table, 200, 0), 0);
        // The segment runs from blue at 200 round the whole ring to red at 200+400, so entry 199
        // is almost red.
        EXPECT_GE(channel_at(table, 199, 0), 250);
        // Entry 0 lies partway round, so it mixes both colours.
        EXPECT_GT(channel_at(table, 0, 0), 0);
        EXPECT_GT(channel_at(table, 0, 2), 0);
    }
}

TEST(GradientTable, LastEntryIsTheEndOfTheGradient) {
    // A lookup without repeat clamps to entry 399: the gradient's end colour,
    // not the start colour at entry 0.
    for (bool smooth : {false, true}) {
        const std::vector<float> table =
            build_gradient_table(gradient_layer(smooth, {point(0, 0, 0, 0), point(399, 255, 255, 255)}));
        // table[399 * 3] is the red channel of entry 399, where the white point sits, so it is
        // exactly 1.
        EXPECT_EQ(table[399 * 3], 1.0f);
        EXPECT_EQ(table[0], 0.0f);
    }
}
