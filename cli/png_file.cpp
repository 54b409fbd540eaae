#include "cli/png_file.h"

#include <cstdlib>
#include <string_view>

#include "scene/atomic_write.h"

// libstb exports this encoder but its public header does not declare it. The
// block it returns is allocated with malloc and released with free.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x,
                                                int y, int n, int* out_len);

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
    const bool written =
        length > 0 && write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(block),
                                                                   static_cast<size_t>(length)));
    std::free(block);
    return written;
}
