/*
 * Encodes the render thread's last published picture as a PNG in memory and writes it in one
 * atomic step. save_png_to copies the pixels under image_mutex. write_png_file checks their size
 * and encodes them through stb_image_write into a byte vector, which write_file_atomically then
 * puts on disk.
 */
#include "gui/png_export.h"

#include <stb_image_write.h>

#include <string_view>

#include "gui/render_worker.h"
#include "scene/atomic_write.h"

namespace {

// Each chunk that stb_image_write hands over is appended in order, building the whole file in
// memory.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::string with_png_extension(const std::string& path) {
    // The match is case-sensitive: "shot" gives "shot.png", and "a.PNG" gives "a.PNG.png".
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0) return path;
    return path + ".png";
}

bool write_png_file(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width,
                    int32_t height) {
    // RGBA takes four bytes per pixel, so 800 by 600 needs exactly 1,920,000 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4) {
        return false;
    }
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(append_bytes, &png, width, height, 4, pixels.data(), width * 4)) {
        return false;
    }
    return write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

void save_png_to(RenderState& state, const std::string& chosen) {
    const std::string path = with_png_extension(chosen);
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    {
        // A copy, so the render thread may publish the next picture meanwhile.
        std::lock_guard<std::mutex> lock(state.image_mutex);
        pixels = state.pixels;
        width = state.image_width;
        height = state.image_height;
    }
    if (pixels.empty()) {
        post_render_error(state, "Nothing to save yet.");
        return;
    }
    if (!write_png_file(path, pixels, width, height)) post_render_error(state, "Failed to write " + path);
}
