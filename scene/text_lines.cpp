/*
 * LineReader hands out the lines between line feeds one by one, and ends_with_char tests the last
 * character.
 */
#include "scene/text_lines.h"

bool LineReader::next(std::string& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line.assign(text_, pos_, end - pos_);
    pos_ = end + 1;
    return true;
}

bool ends_with_char(const std::string& s, char c) { return !s.empty() && s.back() == c; }
