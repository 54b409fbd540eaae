#pragma once
// Builds compressed entry bodies as UF writes them, for test fixtures and
// benchmarks: zlib data behind four unused bytes, in UF's little-endian
// base64, after "::".

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

// The inverse of decode_base64_le.
inline std::string encode_base64_le(const std::string& bytes) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < count; ++k) v |= uint32_t(uint8_t(bytes[i + k])) << (8 * k);
        for (size_t k = 0; k < count + 1; ++k) out += alphabet[(v >> (6 * k)) & 63];
    }
    return out;
}

inline std::string zlib_compress(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                  9) != Z_OK) {
        throw std::runtime_error("zlib compress2 failed");
    }
    out.resize(size);
    return out;
}

// A zlib stream of `prefix`, the pieces piece(0) to piece(count - 1) and
// `suffix`, packed as it goes: a few hundred kilobytes stand for hundreds of
// megabytes.
template <typename Piece>
std::string zlib_compress_generated(const std::string& prefix, size_t count, Piece piece,
                                    const std::string& suffix = std::string()) {
    z_stream zs{};
    if (deflateInit(&zs, 1) != Z_OK) throw std::runtime_error("zlib deflateInit failed");
    std::string stream;
    std::string chunk(1 << 16, '\0');
    const auto feed = [&](const std::string& input, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        zs.avail_in = static_cast<uInt>(input.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(&chunk[0]);
            zs.avail_out = static_cast<uInt>(chunk.size());
            deflate(&zs, flush);
            stream.append(chunk.data(), chunk.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    };
    feed(prefix, Z_NO_FLUSH);
    std::string block;
    for (size_t k = 0; k < count; ++k) {
        block += piece(k);
        if (block.size() >= (size_t(1) << 20)) {
            feed(block, Z_NO_FLUSH);
            block.clear();
        }
    }
    feed(block + suffix, Z_FINISH);
    deflateEnd(&zs);
    return stream;
}

// A zlib stream of `prefix`, `count` copies of `piece` and `suffix`.
inline std::string zlib_compress_pieces(const std::string& prefix, const std::string& piece, size_t count,
                                        const std::string& suffix = std::string()) {
    return zlib_compress_generated(prefix, count, [&piece](size_t) -> const std::string& { return piece; }, suffix);
}

// A zlib stream of `prefix` followed by `megabytes` MiB of the byte `c`.
inline std::string zlib_compress_repeated(char c, size_t megabytes, const std::string& prefix = std::string()) {
    return zlib_compress_pieces(prefix, std::string(size_t(1) << 20, c), megabytes);
}

// The body of a compressed entry holding `zlib_stream`, broken into lines.
inline std::string compressed_body(const std::string& zlib_stream) {
    const std::string packed = encode_base64_le(std::string("\x01\x02\x03\x04", 4) + zlib_stream);
    std::string body = "\n::";
    for (size_t i = 0; i < packed.size(); i += 60) body += "\n  " + packed.substr(i, 60);
    return body + "\n";
}
