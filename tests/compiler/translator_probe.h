#pragma once
// Probe kernels for translated formula code: the precision header, the loop
// limit and the complex prelude, then one kernel whose scope holds the
// variables that a generated layer function gives translated code (pixel, c,
// z, z_old, iter, maxiter, color_index, ...), the statements under test and one
// store per requested output value.

#include <string>
#include <vector>

#include "compiler/complex_prelude.h"
#include "compiler/expression_translator.h"
#include "compiler/param_substitution.h"
#include "compiler/statement_translator.h"
#include "tests/support/opencl_harness.h"

// The pixel and the starting z of every probe.
const double probe_c_re = -0.4, probe_c_im = 0.7;
const double probe_z_re = 0.6, probe_z_im = -0.3;
const int probe_iter = 7;

// `body` goes into the kernel; each of `outputs` is an OpenCL expression
// stored as one real_t, in order.
inline std::string probe_kernel_source(int precision, const std::string& body,
                                       const std::vector<std::string>& outputs) {
    std::string source = probe_precision_header(precision) + "#define MAX_FORMULA_LOOP_ITERS 10000\n" +
                         complex_prelude_source() +
                         "__kernel void probe(__global real_t * out) {\n"
                         "    const int gx = 3, gy = 4, width = 16, height = 12;\n"
                         "    const int maxiter = 100;\n"
                         "    const real_t _angle_deg = (real_t)0;\n"
                         "    int _solid = 0;\n"
                         "    real2_t c = (real2_t)(" +
                         std::to_string(probe_c_re) + ", " + std::to_string(probe_c_im) +
                         ");\n"
                         "    real2_t pixel = c;\n"
                         "    real2_t z = (real2_t)(" +
                         std::to_string(probe_z_re) + ", " + std::to_string(probe_z_im) +
                         ");\n"
                         "    real2_t z_old = z;\n"
                         "    int iter = " +
                         std::to_string(probe_iter) +
                         ";\n"
                         "    real_t color_index = 0;\n" +
                         body;
    for (size_t i = 0; i < outputs.size(); ++i) {
        source += "    out[" + std::to_string(i) + "] = (real_t)(" + outputs[i] + ");\n";
    }
    return source + "}\n";
}

// Runs a probe kernel and returns its outputs.
inline std::vector<double> run_translated_probe(int precision, const std::string& body,
                                                const std::vector<std::string>& outputs) {
    return run_probe(probe_kernel_source(precision, body, outputs), "probe", precision, outputs.size());
}
