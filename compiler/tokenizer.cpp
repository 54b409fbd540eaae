#include "compiler/tokenizer.h"

#include <cstring>
#include <stdexcept>

#include "scene/string_utils.h"

const char* const imaginary_marker = "\x01i:";

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Characters that are tokens of their own or begin one.
bool is_punctuation(char ch) { return ch != '\0' && std::strchr("+-*/%<>=!()|,^&\"", ch) != nullptr; }

// A character that no token of the formula language holds: "$", brackets,
// braces, a lone ".", bytes above 127, control characters.
bool is_foreign(char ch) { return !is_name_char(ch) && !is_formula_space(ch) && !is_punctuation(ch) && ch != ';'; }

// The text is scanned with a trailing NUL (std::string guarantees it), so a
// look-ahead of one character past the current one never reads out of bounds.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    std::vector<Token> run() {
        while (pos_ < text_.size()) {
            if (tokens_.size() > max_expression_tokens) throw_too_long();
            const char ch = text_[pos_];
            if (is_formula_space(ch)) {
                ++pos_;
            } else if (ch == ';') {
                break;  // a comment runs to the end of the text
            } else if (ch == '"') {
                scan_quoted();
            } else if (is_digit(ch) || (ch == '.' && is_digit(peek(1)))) {
                scan_number();
            } else if (is_name_start(ch) || is_foreign(ch)) {
                scan_identifier();
            } else if (scan_pair()) {
            } else {
                scan_single(ch);
            }
        }
        if (tokens_.size() > max_expression_tokens) throw_too_long();
        tokens_.push_back(Token{TokenKind::End, ""});
        return tokens_;
    }

private:
    [[noreturn]] void throw_too_long() const {
        throw TooManyTokens("expression of more than " + std::to_string(max_expression_tokens) + " tokens: " +
                            shortened(text_));
    }

    char peek(size_t ahead) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    // Digits, points and exponents run together without a shape test (1.2.3 is
    // one number); a sign belongs to the number only right after e or E.
    void scan_number() {
        const size_t start = pos_;
        while (pos_ < text_.size()) {
            if (tokens_.size() > max_expression_tokens) throw_too_long();
            const char ch = text_[pos_];
            const char before = pos_ > start ? text_[pos_ - 1] : '\0';
            const bool sign_of_exponent = (ch == '+' || ch == '-') && (before == 'e' || before == 'E');
            if (!(is_digit(ch) || ch == '.' || ch == 'e' || ch == 'E' || sign_of_exponent)) break;
            ++pos_;
        }
        std::string number = text_.substr(start, pos_ - start);
        if (peek(0) == 'i' && !is_letter(peek(1)) && !is_digit(peek(1)) && peek(1) != '_') {
            ++pos_;
            number = imaginary_marker + number;
        }
        tokens_.push_back(Token{TokenKind::Number, number});
    }

    // A name, together with every foreign character that touches it: "g$" is
    // one token, which the parser refuses, never the name g. Dropping the "$"
    // would call g where the scan for recursive calls sees no call.
    void scan_identifier() {
        const size_t start = pos_;
        while (pos_ < text_.size() && (is_name_char(text_[pos_]) || is_foreign(text_[pos_]))) ++pos_;
        tokens_.push_back(Token{TokenKind::Identifier, text_.substr(start, pos_ - start)});
    }

    // A quoted text up to its closing quote (or the end), quotes included: a
    // text, never a name.
    void scan_quoted() {
        const size_t close = text_.find('"', pos_ + 1);
        const size_t end = close == std::string::npos ? text_.size() : close + 1;
        tokens_.push_back(Token{TokenKind::Text, text_.substr(pos_, end - pos_)});
        pos_ = end;
    }

    bool scan_pair() {
        static const char* const pairs[] = {"||", "&&", "==", "!=", "<=", ">="};
        for (const char* pair : pairs) {
            if (text_[pos_] == pair[0] && peek(1) == pair[1]) {
                tokens_.push_back(Token{TokenKind::Operator, pair});
                pos_ += 2;
                return true;
            }
        }
        return false;
    }

    void scan_single(char ch) {
        ++pos_;
        const std::string text(1, ch);
        if (std::string("+-*/%<>=!").find(ch) != std::string::npos) {
            tokens_.push_back(Token{TokenKind::Operator, text});
        } else if (ch == '(') {
            tokens_.push_back(Token{TokenKind::LParen, text});
        } else if (ch == ')') {
            tokens_.push_back(Token{TokenKind::RParen, text});
        } else if (ch == '|') {
            tokens_.push_back(Token{TokenKind::Bar, text});
        } else if (ch == ',') {
            tokens_.push_back(Token{TokenKind::Comma, text});
        } else if (ch == '^') {
            tokens_.push_back(Token{TokenKind::Caret, text});
        } else {
            // A lone "&" is no operator of the formula language: a token that
            // the parser refuses.
            tokens_.push_back(Token{TokenKind::Identifier, text});
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> tokenize_expression(const std::string& text) { return Scanner(text).run(); }
