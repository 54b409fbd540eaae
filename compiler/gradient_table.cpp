#include "compiler/gradient_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

std::array<float, 256> build_srgb_table() {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        table[i] = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    }
    return table;
}

// The channel value clamped to 0..255 and truncated. A value within rounding
// error of a whole number counts as that number: the cubic's basis weights sum
// to 1 only approximately, and a flat segment of 255 must not truncate to 254.
uint8_t channel_byte(double v) {
    if (v > 255.0) return 255;
    if (!(v >= 0.0)) return 0;
    const double nearest = std::round(v);
    if (std::fabs(v - nearest) < 1e-9) return static_cast<uint8_t>(nearest);
    return static_cast<uint8_t>(v);
}

double channel(const GradientPoint& p, int c) {
    if (c == 0) return p.r;
    if (c == 1) return p.g;
    return p.b;
}

// Copies of the points with indexes in 0..399, sorted by index; points sharing
// an index keep their list order.
std::vector<GradientPoint> sorted_points(const std::vector<GradientPoint>& points) {
    std::vector<GradientPoint> sorted = points;
    for (GradientPoint& p : sorted) p.index = ((p.index % gradient_entries) + gradient_entries) % gradient_entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientPoint& a, const GradientPoint& b) { return a.index < b.index; });
    return sorted;
}

// Entries covered by the segment from point k to the next one. The last segment
// joins the last point to the first across the end of the ring (a lone point
// spans the whole ring); a segment between two points at the same index is
// empty, so it cannot repaint the ring.
std::vector<int> segment_spans(const std::vector<GradientPoint>& p) {
    const size_t n = p.size();
    std::vector<int> span(n);
    for (size_t k = 0; k + 1 < n; ++k) span[k] = p[k + 1].index - p[k].index;
    span[n - 1] = p[0].index - p[n - 1].index + gradient_entries;
    return span;
}

// Monotone cubic Hermite interpolation of each channel around the ring.
void fill_smooth(const std::vector<GradientPoint>& p, std::vector<uint8_t>& bytes) {
    const size_t n = p.size();
    const std::vector<int> span = segment_spans(p);
    for (int c = 0; c < 3; ++c) {
        // Secants; an empty segment is a step and counts as flat, which gives its
        // two end points tangent 0.
        std::vector<double> d(n);
        for (size_t k = 0; k < n; ++k) {
            d[k] = span[k] > 0 ? (channel(p[(k + 1) % n], c) - channel(p[k], c)) / span[k] : 0.0;
        }
        // Tangents, zero where the secants change sign or one is flat.
        std::vector<double> m(n);
        for (size_t k = 0; k < n; ++k) {
            const double before = d[(k + n - 1) % n];
            m[k] = before * d[k] <= 0.0 ? 0.0 : 3.0 * before * d[k] / (d[k] + before);
        }
        for (size_t k = 0; k < n; ++k) {
            const int h = span[k];
            const double p0 = channel(p[k], c);
            const double p1 = channel(p[(k + 1) % n], c);
            const double m0 = m[k];
            const double m1 = m[(k + 1) % n];
            for (int j = 0; j < h; ++j) {
                const double t = static_cast<double>(j) / h;
                const double t2 = t * t;
                const double t3 = t2 * t;
                const double v = (t3 - 2 * t2 + t) * h * m0 + (2 * t3 - 3 * t2 + 1) * p0 + (3 * t2 - 2 * t3) * p1 +
                                 (t3 - t2) * h * m1;
                bytes[((p[k].index + j) % gradient_entries) * 3 + c] = channel_byte(v);
            }
        }
    }
}

// Linear interpolation between the points around each entry, across the ring's end.
void fill_linear(const std::vector<GradientPoint>& p, std::vector<uint8_t>& bytes) {
    const size_t n = p.size();
    for (int i = 0; i < gradient_entries; ++i) {
        size_t a = n - 1;  // the last point at or before i (else the last point)
        for (size_t k = 0; k < n; ++k) {
            if (p[k].index <= i) a = k;
        }
        size_t b = 0;  // the first point after i (else the first point)
        for (size_t k = 0; k < n; ++k) {
            if (p[k].index > i) {
                b = k;
                break;
            }
        }
        int span = p[b].index - p[a].index;
        if (span <= 0) span += gradient_entries;
        int off = i - p[a].index;
        if (off < 0) off += gradient_entries;
        const double t = span > 0 ? static_cast<double>(off) / span : 0.0;
        for (int c = 0; c < 3; ++c) {
            const double ca = channel(p[a], c);
            bytes[i * 3 + c] = channel_byte((channel(p[b], c) - ca) * t + ca);
        }
    }
}

}  // namespace

float srgb_to_linear(uint32_t value) {
    static const std::array<float, 256> table = build_srgb_table();
    return table[value & 0xFF];
}

std::vector<float> linearize_gradient(const std::vector<uint8_t>& bytes) {
    std::vector<float> linear(bytes.size());
    for (size_t k = 0; k < bytes.size(); ++k) linear[k] = srgb_to_linear(bytes[k]);
    return linear;
}

std::vector<float> build_gradient_table(const Layer& layer) {
    if (layer.gradient.empty()) return std::vector<float>(gradient_entries * 3, 0.0f);
    const std::vector<GradientPoint> points = sorted_points(layer.gradient);
    std::vector<uint8_t> bytes(gradient_entries * 3, 0);
    if (layer.gradient_smooth) {
        fill_smooth(points, bytes);
    } else {
        fill_linear(points, bytes);
    }
    return linearize_gradient(bytes);
}
