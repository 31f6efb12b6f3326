// A small JSON reader for the lyrics server's answers, which are untrusted
// text: the input is bounded by the caller, nesting by the reader, and every
// string comes out as valid UTF-8 (bad bytes and lone surrogates become
// U+FFFD). And the one writer the requests need: a string, escaped.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace online::json {

class Value {
  public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // The value as the type asked for, or nothing: a field of the wrong type
    // is treated as absent.
    const std::string* string() const { return m_kind == Kind::String ? &m_text : nullptr; }
    const double* number() const { return m_kind == Kind::Number ? &m_number : nullptr; }
    const bool* boolean() const { return m_kind == Kind::Bool ? &m_bool : nullptr; }
    const std::vector<Value>* array() const { return m_kind == Kind::Array ? &m_items : nullptr; }
    // A member of an object (the first of that name), or null.
    const Value* member(std::string_view name) const;

  private:
    friend class Reader;
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_text;
    std::vector<Value> m_items;                          // an array's
    std::vector<std::pair<std::string, Value>> m_fields; // an object's
};

class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Deeper nesting than this is refused (no answer of the server nests
// beyond three levels).
constexpr int kMaxDepth = 32;

// The one value that `text` holds; throws ParseError for anything else.
Value parse(std::string_view text);

// `text` as a JSON string with its quotes; invalid UTF-8 is written as
// U+FFFD.
std::string quoted(std::string_view text);

} // namespace online::json
