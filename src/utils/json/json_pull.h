#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// JSON text read token by token, without a tree: for stored files of hundreds of megabytes,
// where a Json tree costs an allocation per value. It takes exactly the text parseJson takes (the
// grammar, UTF-8 checks, an optional byte-order mark, numbers that overflow a double refused);
// the first fault stops it, and every later call answers false.
//
// The caller walks the shape it expects: beginObject, then nextKey until false; beginArray, then
// nextElement until false; a value it does not want is skipped. A value of another type than
// asked is not consumed (read* answer false, the reader stays sound): skip it.
class JsonPull
{
public:
    enum class Kind { object, array, string, number, boolean, null, invalid };

    explicit JsonPull(QByteArrayView utf8);

    // The next value's kind; invalid at a fault or when no value starts here.
    Kind peek()
    {
        space();
        return _at == _end ? Kind::invalid : kindOf(*_at);
    }

    bool beginObject();
    // The next member's key (valid until the next call), or false at the object's end.
    bool nextKey(std::string_view& key);
    bool beginArray()
    {
        if (peek() != Kind::array)
            return false;
        ++_at;
        _first = true;
        return true;
    }
    // The same, but a value of another kind is passed over (and answers false).
    bool enterObject() { return beginObject() || (skip(), false); }
    bool enterArray() { return beginArray() || (skip(), false); }
    // Whether another element follows; false at the array's end.
    bool nextElement()
    {
        // Inline for the common cases: a span list is millions of these.
        space();
        if (_at != _end) {
            if (*_at == ']') {
                ++_at;
                _first = false;
                return false;
            }
            if (_first || *_at == ',') {
                _at += _first ? 0 : 1;
                _first = false;
                return peek() != Kind::invalid || fail();
            }
        }
        return fail();
    }

    // A string's UTF-8 bytes, valid until the next call.
    bool readString(std::string_view& utf8)
    {
        return peek() == Kind::string && scanString(utf8);
    }
    std::optional<QString> readText();
    // A list of two strings written compactly and plainly (["a","b"]: no spaces, escapes or bytes
    // past ASCII), both consumed; anything else is left for the other readers. A span list is
    // millions of these.
    bool readPlainPair(std::string_view& first, std::string_view& second);
    bool readBool(bool& value);
    // A number that is a JSON integer within qint64 (as JsonRead::integer reads it): other
    // numbers are consumed and answer none; a non-number is not consumed.
    bool readInteger(std::optional<qint64>& value);
    // Any one value, however deep.
    bool skip();

    // After the top value: only whitespace is left (up to a NUL byte, where the library stops
    // reading), and no fault was met.
    bool finished();
    bool failed() const { return _failed; }

private:
    void space()
    {
        while (_at < _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t'))
            ++_at;
    }
    bool fail()
    {
        _failed = true;
        _at = _end;
        return false;
    }
    static Kind kindOf(char c)
    {
        switch (c) {
        case '{':
            return Kind::object;
        case '[':
            return Kind::array;
        case '"':
            return Kind::string;
        case 't':
        case 'f':
            return Kind::boolean;
        case 'n':
            return Kind::null;
        default:
            return c == '-' || (c >= '0' && c <= '9') ? Kind::number : Kind::invalid;
        }
    }
    bool scanString(std::string_view& out);
    // The first byte from `from` that a string cannot hold as it is (a quote, a backslash, a
    // control character, a byte past ASCII), or the end.
    const char* plainRun(const char* from) const;
    bool scanNumber(std::optional<qint64>* integer);
    bool literal(std::string_view word);

    const char* _at;
    const char* _end;
    bool _first = false; // just inside a bracket: no comma before the first member
    bool _failed = false;
    std::string _scratch;
};

} // namespace tolvik
