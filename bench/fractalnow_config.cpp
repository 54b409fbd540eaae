/*
 * Reads the leading whitespace-separated fields of a FractalNow configuration and compares each
 * with the view, gathering every mismatch into one error instead of stopping at the first. The
 * span is compared with pixel size times image size, and the escape radius is squared before it is
 * compared with the bailout, which limits |z|^2.
 */
#include "bench/fractalnow_config.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "scene/string_utils.h"

namespace {

// The tolerance is 1e-9 relative to b, or 1e-9 absolute when |b| is below 1, so a centre of 0
// still matches values within 1e-9 of it.
bool close(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fabs(b)); }

}  // namespace

void check_fractalnow_view(const std::string& path, const MandelbrotView& view) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    // Format word, fractal type, centre and span, escape radius and limit.
    std::string format;
    std::string type;
    double center_re = 0.0;
    double center_im = 0.0;
    double span_re = 0.0;
    double span_im = 0.0;
    double radius = 0.0;
    int maxiter = 0;
    if (!(file >> format >> type >> center_re >> center_im >> span_re >> span_im >> radius >> maxiter)) {
        throw std::runtime_error(path + ": cannot read the fractal part of the configuration");
    }
    std::ostringstream differences;
    if (to_lower(type) != "mandelbrot") differences << " fractal type " << type << ";";
    if (!close(center_re, view.center_re) || !close(center_im, view.center_im)) differences << " centre;";
    if (!close(span_re, view.pixel_size * view.width) || !close(span_im, view.pixel_size * view.height)) {
        differences << " span;";
    }
    if (!close(radius * radius, view.bailout)) differences << " escape radius;";
    if (maxiter != view.maxiter) differences << " iteration limit;";
    // An empty message means every field matched.
    if (!differences.str().empty()) {
        throw std::runtime_error(path + ": differs from the Lumarin view in:" + differences.str());
    }
}
