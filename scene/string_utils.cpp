#include "scene/string_utils.h"

namespace {
bool is_trimmed_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The lead bytes of well-formed UTF-8 sequences of two to four bytes, with the
// range allowed for the second byte: the narrower ranges leave out the C1
// controls U+0080..U+009F (C2), which some terminals obey like ESC sequences,
// overlong encodings (E0, F0), UTF-16 surrogates (ED) and values above
// U+10FFFF (F4). Every further byte is a continuation byte 80..BF.
struct Utf8Lead {
    unsigned char first, last;
    size_t length;
    unsigned char second_low, second_high;
};
const Utf8Lead utf8_leads[] = {
    {0xC2, 0xC2, 2, 0xA0, 0xBF}, {0xC3, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

unsigned char byte_at(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The length of the well-formed multi-byte UTF-8 sequence that begins at
// s[i], or 0 when none does.
size_t utf8_sequence_length(const std::string& s, size_t i) {
    for (const Utf8Lead& lead : utf8_leads) {
        if (byte_at(s, i) < lead.first || byte_at(s, i) > lead.last) continue;
        if (s.size() - i < lead.length) return 0;
        if (byte_at(s, i + 1) < lead.second_low || byte_at(s, i + 1) > lead.second_high) return 0;
        for (size_t k = 2; k < lead.length; ++k) {
            if (byte_at(s, i + k) < 0x80 || byte_at(s, i + k) > 0xBF) return 0;
        }
        return lead.length;
    }
    return 0;
}

void append_escaped(std::string& out, unsigned char byte) {
    const char* const digits = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}
}  // namespace

std::string trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && is_trimmed_blank(s[begin])) ++begin;
    while (end > begin && is_trimmed_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

void trim_end(std::string& s) {
    while (!s.empty() && is_trimmed_blank(s.back())) s.pop_back();
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string to_lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string shortened(const std::string& text) {
    const size_t shown = 60;
    return text.size() <= shown ? text : text.substr(0, shown) + "...";
}

std::string printable_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = byte_at(text, i);
        if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
            out += text[i++];
            continue;
        }
        const size_t length = byte >= 0x80 ? utf8_sequence_length(text, i) : 0;
        if (length == 0) {
            append_escaped(out, byte);
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}
