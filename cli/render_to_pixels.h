#pragma once
// The offline render of lumarin-cli: one fresh engine, every pass, one picture.

#include <string>

#include "engine/render_engine.h"
#include "scene/scene.h"

// Renders all 2^sampling_level samples of `scene` on the device named `device`
// (empty: automatic) and returns the picture at exposure 1 and contrast 1.
// Prints "<n> passes" once the engine has chosen the samples per pass. The
// engine's exceptions pass through.
RgbaPixels render_to_pixels(const Scene& scene, bool verbose, const std::string& device);
