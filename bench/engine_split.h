#pragma once
// Where the time of one in-process render goes on the real RenderEngine.

#include <string>

#include "scene/scene.h"

// Renders `scene` (its options already set: size, precision, sampling level)
// on `device` and prints, one step per line and each with what it includes:
// the program build with an empty and with a filled kernel cache, the tile
// probe, the passes, the read-back, the PNG encoding (the command-line
// renderer's writer, into `png_path`), their sum, and the throughput of the
// passes in samples and iterations per second. The kernel cache (PoCL's
// POCL_CACHE_DIR) must not yet hold the scene's program.
void print_engine_split(const Scene& scene, const std::string& device, double iterations_per_sample,
                        const std::string& png_path);
