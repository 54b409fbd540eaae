/*
 * Turns a one-layer scene into a MandelbrotView, refusing any layer that the plain z^2 + c count
 * cannot reproduce. It then counts, on the host in double precision, the average iterations per
 * sample over that view. The bailout comes from the layer's parameter, with 4 as the default, and
 * same_points compares the fields with exact equality.
 */
#include "bench/mandelbrot_view.h"

#include <stdexcept>

namespace {

// Plane units per pixel, by the renderer's mapping rule: at magnification 1 the
// image spans 4 units across, or 3 units down when it is wider than 4:3.
double plane_units_per_pixel(const Layer& layer, int32_t width, int32_t height) {
    // At magnification 1, 800x480 has a ratio of 1.67, above 4/3, so it gets 3/480 = 0.00625 units
    // per pixel. 640x480 is exactly 4:3 and takes the width branch: 4/640 = 0.00625.
    if (double(width) / double(height) > 4.0 / 3.0) {
        return 3.0 / (layer.magn * height);
    }
    return 4.0 / (layer.magn * width);
}

std::string param_or(const Layer& layer, const std::string& name, const std::string& fallback) {
    const auto found = layer.params.find(name);
    return found == layer.params.end() ? fallback : found->second;
}

// Iterations of z -> z^2 + c from z = 0 at c = (re, im).
int32_t iterations_at(double re, double im, int32_t maxiter, double bailout) {
    double zr = 0.0;
    double zi = 0.0;
    int32_t iter = 0;
    // The bailout is tested before each step, so a point already outside counts 0 iterations and a
    // point that never escapes counts maxiter.
    while (iter < maxiter && zr * zr + zi * zi <= bailout) {
        const double next_re = zr * zr - zi * zi + re;
        zi = 2.0 * zr * zi + im;
        zr = next_re;
        ++iter;
    }
    return iter;
}

}  // namespace

MandelbrotView mandelbrot_view(const Scene& scene, const std::string& path) {
    if (scene.layers.size() != 1) {
        throw std::runtime_error(path + ": the benchmark needs a scene of one layer");
    }
    const Layer& layer = scene.layers[0];
    // Both "0/0" and "0" are accepted as the start z = 0.
    const std::string start = param_or(layer, "start", "0/0");
    if (layer.fractal_entry != "Mandelbrot" || (start != "0/0" && start != "0") || layer.angle != 0.0 ||
        layer.stretch != 1.0 || !layer.transforms.empty()) {
        throw std::runtime_error(path +
                                 ": the benchmark counts iterations only for the formula Mandelbrot from z = 0, "
                                 "without rotation, stretch or transforms");
    }
    MandelbrotView view;
    view.center_re = layer.center_re;
    view.center_im = layer.center_im;
    view.pixel_size = plane_units_per_pixel(layer, scene.width, scene.height);
    view.width = scene.width;
    view.height = scene.height;
    view.maxiter = layer.maxiter;
    // std::stod throws when the parameter text does not begin with a number.
    view.bailout = std::stod(param_or(layer, "bailout", "4"));
    return view;
}

bool same_points(const MandelbrotView& a, const MandelbrotView& b) {
    return a.center_re == b.center_re && a.center_im == b.center_im && a.pixel_size == b.pixel_size &&
           a.width == b.width && a.height == b.height && a.maxiter == b.maxiter && a.bailout == b.bailout;
}

double average_iterations_per_sample(const MandelbrotView& view, int samples_per_side) {
    const double step = 1.0 / samples_per_side;
    double total = 0.0;
    for (int32_t gy = 0; gy < view.height; ++gy) {
        for (int32_t gx = 0; gx < view.width; ++gx) {
            for (int sy = 0; sy < samples_per_side; ++sy) {
                // Row 0 is the top: the imaginary part falls as gy grows.
                const double dy = (gy - 0.5 + (sy + 0.5) * step - view.height * 0.5) * view.pixel_size;
                for (int sx = 0; sx < samples_per_side; ++sx) {
                    const double dx = (gx - 0.5 + (sx + 0.5) * step - view.width * 0.5) * view.pixel_size;
                    total += iterations_at(view.center_re + dx, view.center_im - dy, view.maxiter, view.bailout);
                }
            }
        }
    }
    return total / (double(view.width) * view.height * samples_per_side * samples_per_side);
}
