#pragma once
// PNG output of lumarin-cli.

#include <cstdint>
#include <string>

#include "engine/render_engine.h"

// Encodes `pixels` (width x height RGBA8, rows top first) as PNG and writes it
// to `path`, replacing the file only once the whole PNG is on the disk.
// Returns false when the picture cannot be encoded or the file cannot be
// written; the old file of that name is then left as it was.
bool write_png_file(const std::string& path, const RgbaPixels& pixels, int32_t width, int32_t height);
