#pragma once
// UF text files: a sequence of entries "name { body }". Entry bodies may be
// stored as a compressed block: "::" followed by base64 text of a zlib stream.

#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene.h"

// The entries of a whole file in text order, each body already passed through
// decode_entry_body; throws std::runtime_error when the bodies together come
// to more than max_unpacked_file_size. From a ';' outside double quotes to the
// end of its line is a comment: its braces never open or close an entry, and
// comments between entries are not part of a name. An entry whose
// closing brace is missing keeps the whole rest of the text as its body and
// is marked as not closed.
std::vector<FormulaEntry> split_entries(const std::string& text);

// The body unchanged, or the unpacked text of a compressed block. Throws
// std::runtime_error when the block cannot be unpacked.
std::string decode_entry_body(const std::string& body);

// UF's little-endian base64: each group c0 c1 c2 c3 packs to
// v = c0 + c1*64 + c2*4096 + c3*262144 and yields the bytes of v low first.
// Trailing '=' are dropped. Throws std::runtime_error on a character outside
// the alphabet.
std::vector<uint8_t> decode_base64_le(const std::string& text);

// Unpacked entry bodies larger than this are refused: a tiny hostile block
// could otherwise unpack to gigabytes.
constexpr size_t max_unpacked_entry_size = size_t(256) << 20;

// All entries of one file together, compressed or not, may not come to more
// than this either: many entries must not each unpack to the largest size.
constexpr size_t max_unpacked_file_size = size_t(256) << 20;
