#pragma once
// The view part of a FractalNow configuration file, checked against the view
// that Lumarin renders, so that both programs compute the same points.

#include <string>

#include "bench/mandelbrot_view.h"

// Throws unless the configuration file at `path` describes a plain Mandelbrot
// set ("mandelbrot") over the same centre and span, with the same escape
// radius and iteration limit as `view` (FractalNow stretches its span over the
// image size it is given, which is `view`'s).
void check_fractalnow_view(const std::string& path, const MandelbrotView& view);
