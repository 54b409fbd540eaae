/*
 * Turns an OpenCL result code into an exception that carries the call's name and its numeric code.
 */
#include "engine/opencl_check.h"

#include <stdexcept>
#include <string>

void check_cl(cl_int result, const char* call) {
    if (result != CL_SUCCESS) {
        throw std::runtime_error(std::string(call) + " failed (" + std::to_string(result) + ")");
    }
}
