#include "scene/entry_split.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "scene/string_utils.h"

namespace {

size_t end_of_line(const std::string& text, size_t p) {
    const size_t end = text.find('\n', p);
    return end == std::string::npos ? text.size() : end;
}

// End of the part of the line [begin, end) that braces count in: the formula
// language ignores the rest of a line after a ';' outside double quotes, and
// real files write unbalanced braces in such comments. A ';' inside a quoted
// value (credits="a;b") is no comment; quotes end at the line's end.
size_t end_of_code(const std::string& text, size_t begin, size_t end) {
    bool quoted = false;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ';' && !quoted) return i;
    }
    return end;
}

// Finds the opening brace of the next entry at or after `p` and gathers the
// entry's name on the way. Comments are left out of the name and their braces
// do not count; a line that holds only a comment adds nothing to the name.
size_t find_entry_open(const std::string& text, size_t p, std::string& name) {
    name.clear();
    while (p < text.size()) {
        const size_t line_end = end_of_line(text, p);
        const size_t code_end = end_of_code(text, p, line_end);
        // Only this line's code is searched: a search to the next brace
        // anywhere would read the rest of the text once per line.
        const size_t brace = static_cast<size_t>(std::find(text.begin() + p, text.begin() + code_end, '{') -
                                                 text.begin());
        if (brace < code_end) {
            name.append(text, p, brace - p);
            return brace;
        }
        const bool comment_only = code_end < line_end && text.find_first_not_of(" \t\r", p) == code_end;
        if (!comment_only) {
            name.append(text, p, code_end - p);
            name += '\n';
        }
        p = line_end + 1;
    }
    return std::string::npos;
}

// The index of the brace that closes the one at `open`, or npos when the text
// ends first. Braces in comments do not count.
size_t find_closing_brace(const std::string& text, size_t open) {
    int64_t depth = 1;
    size_t p = open + 1;
    while (p < text.size()) {
        const size_t line_end = end_of_line(text, p);
        const size_t code_end = end_of_code(text, p, line_end);
        for (size_t q = p; q < code_end; ++q) {
            if (text[q] == '{') ++depth;
            if (text[q] == '}' && --depth == 0) return q;
        }
        p = line_end + 1;
    }
    return std::string::npos;
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const std::array<int8_t, 256>& base64_table() {
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t;
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    return table;
}

[[noreturn]] void throw_block_too_large() {
    throw std::runtime_error("compressed UF block unpacks to more than " +
                             std::to_string(max_unpacked_entry_size) + " bytes");
}

[[noreturn]] void throw_file_too_large() {
    throw std::runtime_error("the entries of one file unpack to more than " +
                             std::to_string(max_unpacked_file_size) + " bytes");
}

uint32_t base64_value(char c) {
    const int8_t v = base64_table()[static_cast<unsigned char>(c)];
    if (v < 0) throw std::runtime_error("invalid base64 character in compressed block");
    return static_cast<uint32_t>(v);
}

// Unpacks a zlib stream into `out`; false when it unpacks to more than `limit`
// bytes. The buffer starts at twelve times the packed size and doubles
// whenever inflate stops before the end of the stream.
bool inflate_block(const uint8_t* data, size_t size, size_t limit, std::string& out) {
    if (size > limit) return false;
    out.assign(std::min(size * 12, limit), '\0');

    z_stream zs{};
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("zlib inflateInit failed");
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());

    for (;;) {
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            const size_t total = zs.total_out;
            inflateEnd(&zs);
            // The buffer doubled on the way and may be almost twice the text.
            out.resize(total);
            out.shrink_to_fit();
            return true;
        }
        if (rc != Z_OK) {
            inflateEnd(&zs);
            throw std::runtime_error("zlib inflate failed (rc=" + std::to_string(rc) + ")");
        }
        const size_t produced = out.size() - zs.avail_out;
        if (out.size() < limit) {
            out.resize(std::min(out.size() * 2, limit), '\0');
        } else if (zs.avail_out == 0) {
            inflateEnd(&zs);
            return false;
        }
        zs.next_out = reinterpret_cast<Bytef*>(&out[0]) + produced;
        zs.avail_out = static_cast<uInt>(out.size() - produced);
    }
}

// The body unchanged, or the unpacked text of a compressed block; false when
// the block unpacks to more than `limit` bytes.
bool unpack_body(const std::string& body, size_t limit, std::string& out) {
    size_t i = 0;
    while (i < body.size() && is_c_space(body[i])) ++i;
    if (i + 1 >= body.size() || body[i] != ':' || body[i + 1] != ':') {
        out = body;
        return true;
    }

    std::string packed;
    for (size_t j = i + 2; j < body.size(); ++j) {
        if (!is_c_space(body[j])) packed += body[j];
    }
    const std::vector<uint8_t> bytes = decode_base64_le(packed);
    // The first four bytes precede the zlib stream and carry nothing we need.
    if (bytes.size() <= 4) throw std::runtime_error("compressed UF block too short");
    return inflate_block(bytes.data() + 4, bytes.size() - 4, limit, out);
}

}  // namespace

std::vector<FormulaEntry> split_entries(const std::string& text) {
    std::vector<FormulaEntry> entries;
    size_t p = 0;
    std::string name;
    // Each entry may take what the entries before it left of the file's budget,
    // so many entries cannot each unpack to the largest size.
    size_t unpacked = 0;
    while (p < text.size()) {
        const size_t open = find_entry_open(text, p, name);
        if (open == std::string::npos) break;

        const size_t close = find_closing_brace(text, open);
        // Without a closing brace the entry runs to the end of the text.
        const size_t body_end = close == std::string::npos ? text.size() : close;
        const std::string body = text.substr(open + 1, body_end - (open + 1));
        const size_t budget = max_unpacked_file_size - unpacked;
        FormulaEntry entry{trim(name), std::string(), close != std::string::npos};
        if (!unpack_body(body, std::min(budget, max_unpacked_entry_size), entry.body)) {
            if (budget < max_unpacked_entry_size) throw_file_too_large();
            throw_block_too_large();
        }
        unpacked += entry.body.size();
        if (unpacked > max_unpacked_file_size) throw_file_too_large();
        entries.push_back(std::move(entry));
        p = close == std::string::npos ? text.size() : close + 1;
    }
    return entries;
}

std::string decode_entry_body(const std::string& body) {
    std::string out;
    if (!unpack_body(body, max_unpacked_entry_size, out)) throw_block_too_large();
    return out;
}

std::vector<uint8_t> decode_base64_le(const std::string& text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == '=') --n;

    std::vector<uint8_t> out;
    out.reserve(3 * n / 4 + 4);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint32_t v = base64_value(text[i]) | base64_value(text[i + 1]) << 6 |
                           base64_value(text[i + 2]) << 12 | base64_value(text[i + 3]) << 18;
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 16) & 0xFF));
    }
    uint32_t v = 0;
    for (size_t k = i; k < n; ++k) v |= base64_value(text[k]) << (6 * (k - i));
    const size_t rest = n - i;
    if (rest >= 2) out.push_back(static_cast<uint8_t>(v & 0xFF));
    if (rest == 3) out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    return out;
}
