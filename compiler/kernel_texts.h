#pragma once
// Fixed OpenCL texts of the program's kernels.

#include <string>

// The imaging kernel: averages a pixel's accumulated samples, applies exposure
// and contrast, encodes sRGB and rounds to the nearest 8-bit value.
//   imaging(accum_buf, output, width, height, inv_samples, exposure, contrast)
// It returns at once outside the image, so any range that covers the image
// (rounded up to the work-group size) is valid.
const std::string& imaging_kernel_source();
