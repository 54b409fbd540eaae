#include "compiler/tokenizer.h"

#include <stdexcept>

const char* const imaginary_marker = "\x01i:";

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

// The text is scanned with a trailing NUL (std::string guarantees it), so a
// look-ahead of one character past the current one never reads out of bounds.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    std::vector<Token> run() {
        while (pos_ < text_.size()) {
            if (tokens_.size() > max_expression_tokens) throw_too_long();
            const char ch = text_[pos_];
            if (is_space(ch)) {
                ++pos_;
            } else if (is_digit(ch) || (ch == '.' && is_digit(peek(1)))) {
                scan_number();
            } else if (is_name_start(ch)) {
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
        const size_t shown = 60;
        const std::string start = text_.substr(0, shown) + (text_.size() > shown ? "..." : "");
        throw std::runtime_error("formula expression of more than " + std::to_string(max_expression_tokens) +
                                 " tokens: " + start);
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

    void scan_identifier() {
        const size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        tokens_.push_back(Token{TokenKind::Identifier, text_.substr(start, pos_ - start)});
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
        }
        // Every other character (a lone "&", ";", quotes, brackets, bytes above
        // 127, a NUL) is dropped without a trace.
    }

    const std::string& text_;
    size_t pos_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> tokenize_expression(const std::string& text) { return Scanner(text).run(); }
