#pragma once
// Saving the picture last published by the render thread as a PNG file.

#include <cstdint>
#include <string>
#include <vector>

#include "gui/render_state.h"

// Writes the picture last published in `state` to `path` (after the ".png"
// rule below), full size, as RGBA. Reports failures through
// post_render_error, a success by nothing.
void save_png_to(RenderState& state, const std::string& path);

// `path` with ".png" appended unless its last four bytes are exactly ".png".
std::string with_png_extension(const std::string& path);

// Encodes RGBA8 pixels (rows top first) and replaces the file with it only
// once the whole PNG is on the disk; false, with the old file left as it was,
// when the encoding or the write fails.
bool write_png_file(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width,
                    int32_t height);
