#include "cli/png_file.h"

#include <cstdio>
#include <cstdlib>

// libstb exports this encoder but its public header does not declare it. The
// block it returns is allocated with malloc and released with free.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x,
                                                int y, int n, int* out_len);

namespace {

// Writes the whole block; the close is checked too, since buffered data may
// only fail to reach the disk then.
bool write_block(const std::string& path, const unsigned char* block, size_t length) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const size_t written = std::fwrite(block, 1, length, file);
    const bool closed = std::fclose(file) == 0;
    return written == length && closed;
}

}  // namespace

bool write_png_file(const std::string& path, const RgbaPixels& pixels, int32_t width, int32_t height) {
    // stb takes the row stride as an int and reads width x height x 4 bytes.
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 ||
        pixels.size() != static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4) {
        return false;
    }
    int length = 0;
    unsigned char* block = stbi_write_png_to_mem(pixels.data(), width * 4, width, height, 4, &length);
    if (block == nullptr) {
        return false;
    }
    const bool written = length > 0 && write_block(path, block, static_cast<size_t>(length));
    std::free(block);
    return written;
}
