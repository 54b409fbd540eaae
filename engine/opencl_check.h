#pragma once
// The one check of OpenCL result codes inside the engine.

#include <CL/opencl.hpp>

// Throws std::runtime_error "<call> failed (<code>)", for example
// "clCreateBuffer failed (-61)", when `result` is not CL_SUCCESS.
void check_cl(cl_int result, const char* call);
