#pragma once
// PNG output of lumarin-cli.

#include <cstdint>
#include <string>

#include "engine/render_engine.h"

// Encodes `pixels` (width x height RGBA8, rows top first) as PNG and writes it
// to `path`, replacing the file. Returns false when the picture cannot be
// encoded, the file cannot be opened, or writing or closing it fails (a full
// disk shows up only there), so that a failed write is never reported as saved.
bool write_png_file(const std::string& path, const RgbaPixels& pixels, int32_t width, int32_t height);
