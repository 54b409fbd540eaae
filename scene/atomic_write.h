#pragma once
// Replacing a file so that a failure never leaves it truncated or cut off.

#include <filesystem>
#include <string_view>

// Writes `contents` to `target`, replacing the file of that name. The bytes go
// to a temporary file in the same folder, which is flushed to the disk and
// then renamed over the target, so the target holds either its old content or
// the whole new one, also after a full disk or a crash. On any failure the
// temporary file is removed and false is returned. Through a symbolic link the
// file it points to is replaced, not the link. A target that exists and is
// not a regular file (a device or a pipe, such as /dev/stdout) has no content
// to keep and is written in place.
bool write_file_atomically(const std::filesystem::path& target, std::string_view contents);
