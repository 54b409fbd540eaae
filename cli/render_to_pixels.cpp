/*
 * Renders a scene offline with a fresh engine in a fixed number of passes, then reads back one
 * picture.
 */
#include "cli/render_to_pixels.h"

#include <iostream>

#include "engine/render_tuning.h"

RgbaPixels render_to_pixels(const Scene& scene, bool verbose, const std::string& device) {
    RenderEngine engine;
    if (!device.empty()) {
        engine.state->requested_device = device;
    }
    engine.reset(scene, verbose);

    const int32_t samples = power_of_two(scene.sampling_level);
    // Read from the engine's scene, where reset has settled the samples per pass, not from the
    // `scene` argument.
    const int32_t samples_per_pass = power_of_two(engine.scene.samples_per_pass_log2);
    // For example, 2^10 samples at 2^3 per pass make 128 passes, starting at sample 0, 8, 16 and
    // so on.
    const int32_t passes = samples / samples_per_pass;
    std::cout << passes << " passes\n";
    for (int32_t pass = 0; pass < passes; ++pass) {
        engine.render_pass(pass * samples_per_pass);
    }
    return engine.read_image(ImagingParams{1.0f, 1.0f}, samples);
}
