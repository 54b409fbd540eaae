#include "compiler/variable_renaming.h"

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// End of the text that runs from `start` up to (not including) `stop` or the
// end of the line.
size_t end_of_run(const std::string& text, size_t start, char stop) {
    size_t end = start;
    while (end < text.size() && text[end] != stop && text[end] != '\n') ++end;
    return end;
}

// End of a number: digits, points and exponents with their signs, and the
// letters that may follow (an imaginary "i"), as the tokenizer reads them.
size_t end_of_number(const std::string& text, size_t start) {
    size_t end = start + 1;
    while (end < text.size() && (is_name_char(text[end]) || text[end] == '.' ||
                                 ((text[end] == '+' || text[end] == '-') &&
                                  (text[end - 1] == 'e' || text[end - 1] == 'E')))) {
        ++end;
    }
    return end;
}

}  // namespace

std::string rename_variables(const std::string& text, const NameMap<std::string>& renames) {
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        size_t end = i + 1;
        if (ch == '"') {
            end = end_of_run(text, i + 1, '"');
            if (end < text.size() && text[end] == '"') ++end;
        } else if (ch == ';') {
            end = end_of_run(text, i, '\n');
        } else if (is_digit(ch) || (ch == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
            end = end_of_number(text, i);
        } else if (is_name_start(ch)) {
            while (end < text.size() && is_name_char(text[end])) ++end;
            const auto rename = renames.find(text.substr(i, end - i));
            if (rename != renames.end() && !is_called_name(text, end)) {
                result += rename->second;
                i = end;
                continue;
            }
        }
        result.append(text, i, end - i);
        i = end;
    }
    return result;
}
