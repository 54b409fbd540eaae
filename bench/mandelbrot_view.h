#pragma once
// The view of a quadratic Mandelbrot layer as a plain record, and the host's
// count of the iterations that rendering it takes.

#include <cstdint>
#include <string>

#include "scene/scene.h"

// The points and the iteration rule of one Mandelbrot layer in an image.
struct MandelbrotView {
    double center_re = 0.0;
    double center_im = 0.0;
    double pixel_size = 0.0;  // plane units per pixel
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxiter = 0;
    double bailout = 4.0;  // limit of |z|^2
};

// The view of the single layer of `scene`. Throws unless that layer is the
// example formula "Mandelbrot" (z -> z^2 + c from z = 0) without rotation,
// stretch or transforms, the only case the host count below knows.
MandelbrotView mandelbrot_view(const Scene& scene, const std::string& path);

// Whether two views compute the same points with the same iteration rule.
bool same_points(const MandelbrotView& a, const MandelbrotView& b);

// Average number of iterations per sample over the view: each pixel is sampled
// on a regular samples_per_side x samples_per_side grid and iterated in double
// precision until the bailout fails or the iteration limit is reached.
double average_iterations_per_sample(const MandelbrotView& view, int samples_per_side);
