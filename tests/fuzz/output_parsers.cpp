/*
 * Reads CSV, JSON and UTF-8 text back in one forward pass and gives up at the first byte that
 * breaks the format, so a caller gets the whole result or nullopt. The JSON reader is a recursive
 * descent: Document calls Value, which picks a reader by the first byte, and Object and Array call
 * Value again for what they hold. They share one position that only moves forward and is not put
 * back after a failure, so a JsonReader serves a single parse.
 */
#include "output_parsers.h"

#include <cstdlib>

namespace tavo::testing_support {

// An empty text gives no records, while a lone CR LF gives one record holding one empty field.
std::optional<std::vector<std::vector<std::string>>> ParseCsv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::size_t i = 0;
    while (i < text.size()) {
        std::vector<std::string> record;
        for (;;) {
            std::string field;
            // A quote opens a quoted field only as the field's first byte; inside it commas and
            // line ends are plain text.
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size())
                        return std::nullopt;
                    if (text[i] == '"') {
                        // A doubled quote stands for one quote and the field goes on; a single one
                        // closes it.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field.push_back(text[i++]);
                }
            } else {
                // Stopping at CR leaves it to the code after the field to check that LF follows.
                while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                    if (text[i] == '"' || text[i] == '\n')
                        return std::nullopt;
                    field.push_back(text[i++]);
                }
            }
            record.push_back(std::move(field));
            // A comma always promises another field, so "a," and CR LF gives two fields, the
            // second empty. After a closing quote only a comma or CR LF may come.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') {
                i += 2;
                break;
            }
            return std::nullopt;
        }
        records.push_back(std::move(record));
    }
    return records;
}

namespace {

// Holds a view, so the text must outlive the reader.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        auto value = Value();
        // Trailing space is skipped before the end test, so it passes, while any other byte left
        // over fails: "1 2" is refused.
        SkipSpace();
        if (!value || at_ != text_.size())
            return std::nullopt;
        return value;
    }

  private:
    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Space is skipped even when c is not found, so callers can try one character after another,
    // as Object does with the comma and then the brace.
    bool Take(char c) {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // The position moves only on a match, so Value can try the words in turn. What follows is not
    // looked at: in "truex" the x is left for the caller, which fails on it.
    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    std::optional<JsonValue> Value() {
        // Bounds the recursion, and so the stack: 64 nested arrays pass if the innermost is empty,
        // a 65th fails. The early returns leave the count raised, which no longer matters because
        // a failure ends the whole parse.
        if (++depth_ > 64)
            return std::nullopt;
        SkipSpace();
        std::optional<JsonValue> value;
        if (at_ >= text_.size())
            return std::nullopt;
        const char c = text_[at_];
        if (c == '{') {
            value = Object();
        } else if (c == '[') {
            value = Array();
        } else if (c == '"') {
            auto s = String();
            if (s)
                value = JsonValue{JsonValue::Kind::kString, *s, {}, {}};
        } else if (Literal("true") || Literal("false")) {
            // Only the kind is kept, so true and false give equal values.
            value = JsonValue{JsonValue::Kind::kBool, {}, {}, {}};
        } else if (Literal("null")) {
            value = JsonValue{};
        } else {
            // Anything else must be a number; Number refuses a byte that cannot start one, such as
            // a stray bracket.
            value = Number();
        }
        --depth_;
        return value;
    }

    std::optional<JsonValue> Object() {
        JsonValue object{JsonValue::Kind::kObject, {}, {}, {}};
        ++at_;
        if (Take('}'))
            return object;
        do {
            // String does not skip space itself. After a comma a key must follow, so a closing
            // brace there fails.
            SkipSpace();
            auto key = String();
            if (!key || !Take(':'))
                return std::nullopt;
            auto value = Value();
            if (!value)
                return std::nullopt;
            // Repeated keys are all kept, in the order read.
            object.members.push_back(JsonMember{*key, std::move(*value)});
        } while (Take(','));
        if (!Take('}'))
            return std::nullopt;
        return object;
    }

    std::optional<JsonValue> Array() {
        JsonValue array{JsonValue::Kind::kArray, {}, {}, {}};
        ++at_;
        if (Take(']'))
            return array;
        do {
            // After a comma a value must follow: in "[1,]" the bracket reaches Number, which finds
            // no digits.
            auto value = Value();
            if (!value)
                return std::nullopt;
            array.items.push_back(std::move(*value));
        } while (Take(','));
        if (!Take(']'))
            return std::nullopt;
        return array;
    }

    // The code comes from four hex digits, so it is at most 0xFFFF and three bytes are enough. For
    // 0xE9 the two-byte branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    std::optional<std::string> String() {
        if (at_ >= text_.size() || text_[at_] != '"')
            return std::nullopt;
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            // Taken as unsigned, or bytes from 0x80 up would count as control characters below
            // 0x20 where char is signed.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (at_ >= text_.size())
                return std::nullopt;
            const char e = text_[at_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    // Checked once for all four digits, so the loop can read without a bound test.
                    if (at_ + 4 > text_.size())
                        return std::nullopt;
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = text_[at_++];
                        code <<= 4;
                        if (h >= '0' && h <= '9')
                            code |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            code |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            code |= static_cast<unsigned>(h - 'A' + 10);
                        else
                            return std::nullopt;
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<JsonValue> Number() {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                ++at_;
            return at_ - from;
        };
        const std::size_t intStart = at_;
        const std::size_t intDigits = digits();
        // A zero may only stand alone before the point or exponent: 0 and 0.5 pass, 01 fails, and
        // so does a minus sign without digits.
        if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0'))
            return std::nullopt;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0)
                return std::nullopt;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (digits() == 0)
                return std::nullopt;
        }
        // The number stays as written, sign and exponent included, so nothing is rounded or
        // overflows.
        return JsonValue{
            JsonValue::Kind::kNumber, std::string(text_.substr(start, at_ - start)), {}, {}};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
    return JsonReader(text).Document();
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            // Only 0xC2 and 0xC3 lead characters from U+0080 to U+00FF; their low two bits become
            // the top two of the byte. For 0xC3 0xA9 that is 0xC0 | 0x29 = 0xE9.
            bytes.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // The increment here steps over the second byte; the loop's own then moves to the next
            // character.
            bytes.push_back(static_cast<char>(((c & 0x03) << 6) |
                                              (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace tavo::testing_support
