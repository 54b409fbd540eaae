#include "scene/text_lines.h"

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find('\n', p);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(p, end - p));
        p = end + 1;
    }
    return lines;
}

bool ends_with_char(const std::string& s, char c) { return !s.empty() && s.back() == c; }
