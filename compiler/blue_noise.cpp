#include "compiler/blue_noise.h"

#include <cmath>

namespace {

constexpr int cell_count = blue_noise_size * blue_noise_size;
constexpr int initial_points = 409;  // about 10 % of the cells
constexpr int max_relaxation_moves = 2 * initial_points;
constexpr int random_points = 4;     // the first points of the pattern; the rest fill voids

struct Splat {
    int dx;
    int dy;
    double weight;
};

// Gaussian weights (sigma 1.5) out to 5 cells, dropping the negligible corners.
std::vector<Splat> build_splats() {
    std::vector<Splat> splats;
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            const double w = std::exp(-static_cast<double>(dx * dx + dy * dy) / 4.5);
            if (w > 0.0001) splats.push_back({dx, dy, w});
        }
    }
    return splats;
}

// The energy field of a set of points on the torus, each spreading a Gaussian.
struct PointField {
    std::vector<double> energy = std::vector<double>(cell_count, 0.0);
    std::vector<uint8_t> occupied = std::vector<uint8_t>(cell_count, 0);  // 1 where a point sits
};

class VoidAndCluster {
public:
    explicit VoidAndCluster(uint32_t seed) : splats_(build_splats()), state_(seed) {}

    void add(int cell) { splat(cell, 1.0, 1); }
    void remove(int cell) { splat(cell, -1.0, 0); }

    // The occupied cell of largest energy; ties go to the lowest cell number.
    int cluster() const {
        int best = -1;
        double best_energy = -1e30;
        for (int cell = 0; cell < cell_count; ++cell) {
            if (field_.occupied[cell] && field_.energy[cell] > best_energy) {
                best = cell;
                best_energy = field_.energy[cell];
            }
        }
        return best;
    }

    // The empty cell of smallest energy; ties go to the lowest cell number.
    int largest_void() const {
        int best = -1;
        double best_energy = 1e30;
        for (int cell = 0; cell < cell_count; ++cell) {
            if (!field_.occupied[cell] && field_.energy[cell] < best_energy) {
                best = cell;
                best_energy = field_.energy[cell];
            }
        }
        return best;
    }

    // A random empty cell (xorshift32, low 12 bits of the state).
    int draw() {
        int cell = 0;
        do {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            cell = static_cast<int>(state_ & (cell_count - 1));
        } while (field_.occupied[cell]);
        return cell;
    }

    const PointField& field() const { return field_; }
    void restore(const PointField& field) { field_ = field; }

private:
    void splat(int cell, double sign, uint8_t occupy) {
        const int x = cell % blue_noise_size;
        const int y = cell / blue_noise_size;
        for (const Splat& s : splats_) {
            const int sx = (x + s.dx + blue_noise_size) % blue_noise_size;
            const int sy = (y + s.dy + blue_noise_size) % blue_noise_size;
            field_.energy[sy * blue_noise_size + sx] += sign * s.weight;
        }
        field_.occupied[cell] = occupy;
    }

    std::vector<Splat> splats_;
    uint32_t state_;
    PointField field_;
};

}  // namespace

std::vector<uint8_t> generate_blue_noise(uint32_t seed) {
    VoidAndCluster vc(seed);

    // Initial pattern: a few random points, then each next point in the largest void.
    for (int k = 0; k < initial_points; ++k) vc.add(k < random_points ? vc.draw() : vc.largest_void());

    // Relaxation: move the tightest cluster point into the largest void until stable.
    for (int move = 0; move < max_relaxation_moves; ++move) {
        const int c = vc.cluster();
        vc.remove(c);
        const int v = vc.largest_void();
        vc.add(v);
        if (v == c) break;
    }
    const PointField pattern = vc.field();

    // Ranks of the pattern's points: the tightest cluster gets the highest rank.
    std::vector<int> order(cell_count, 0);
    for (int r = initial_points - 1; r >= 0; --r) {
        const int c = vc.cluster();
        order[c] = r;
        vc.remove(c);
    }

    // Ranks of the other cells: each next rank goes to the largest void.
    vc.restore(pattern);
    for (int r = initial_points; r < cell_count; ++r) {
        const int v = vc.largest_void();
        order[v] = r;
        vc.add(v);
    }

    std::vector<uint8_t> map(cell_count);
    for (int cell = 0; cell < cell_count; ++cell) map[cell] = static_cast<uint8_t>(order[cell] * 255 / (cell_count - 1));
    return map;
}
