#pragma once

// Strict readers for what tavo-decode writes, so fuzzers and tests can check that its
// output parses back: RFC 4180 CSV records and JSON values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::testing_support {

// Reads CSV records, each ended by CR LF, as RFC 4180 writes them. Returns nullopt when
// the text is not such CSV (a bare quote inside a field, a record without its CR LF, a
// line feed or carriage return outside quotes).
std::optional<std::vector<std::vector<std::string>>> ParseCsv(std::string_view text);

struct JsonMember;

// A JSON value, kept as far as the checks need it.
struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
    std::string text;                 // string contents (UTF-8) or the number as written
    std::vector<JsonMember> members;  // objects, in order
    std::vector<JsonValue> items;     // arrays
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Reads exactly one JSON value (RFC 8259) spanning the whole text; nullopt otherwise.
std::optional<JsonValue> ParseJson(std::string_view text);

// Turns UTF-8 text whose characters are all below U+0100 back into Latin-1 bytes;
// nullopt for anything else.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

}  // namespace tavo::testing_support
