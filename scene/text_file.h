#pragma once
// Reading of scene and formula files. They come from strangers, so only
// regular files of a sane size are read, and nothing waits on a FIFO or
// reads a device forever.

#include <cstdint>
#include <string>

// Files larger than this are refused before they are read; real scene and
// formula files are kilobytes.
constexpr uint64_t max_text_file_size = uint64_t(64) << 20;

// What a path names, found without reading from it.
enum class FileKind { Missing, Folder, Regular, Other };

// The kind of the file at `path`; a path that cannot be opened counts as
// missing.
FileKind file_kind(const std::string& path);

// Reads a whole file into `text`; false when it is missing, cannot be opened
// or is a folder. Throws std::runtime_error for any other file that is not a
// regular file (a device, a FIFO, a socket) and for a file larger than
// max_text_file_size.
bool read_text_file(const std::string& path, std::string& text);
