#include "core/document_editor/editor_wire_json.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace tolvik {
namespace {

// Deeper nesting goes to the library's reader.
constexpr int kEditorWireMaxDepth = 256;

// The first byte from `at` that a JSON string cannot hold as is: a quote, a backslash or a
// control character. Eight bytes at a time, since documents are long runs of plain text.
const char* editorJsonPlainRunEnd(const char* at, const char* end)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t slash = word ^ (ones * '\\');
        // A byte is flagged when it is zero after the xor (a quote or backslash) or below 0x20;
        // bytes of 0x80 and up never flag.
        const std::uint64_t hit = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((word - ones * 0x20) & ~word);
        // A borrow can only flag bytes after a true hit, so the lowest flag is the first one.
        if (const std::uint64_t flagged = hit & highs; flagged != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return at + (std::countr_zero(flagged) >> 3);
            break;
        }
        at += 8;
    }
    while (at < end && *at != '"' && *at != '\\' && static_cast<unsigned char>(*at) >= 0x20)
        ++at;
    return at;
}

class EditorWireReader
{
public:
    explicit EditorWireReader(std::string_view text) : _at(text.data()), _end(text.data() + text.size()) {}

    // False: not read here (the library decides).
    bool readDocument(Json& out)
    {
        if (!readValue(out, 0))
            return false;
        skipSpace();
        return _at == _end;
    }

private:
    void skipSpace()
    {
        while (_at < _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t'))
            ++_at;
    }

    bool literal(const char* word, size_t length)
    {
        if (size_t(_end - _at) < length || std::memcmp(_at, word, length) != 0)
            return false;
        _at += length;
        return true;
    }

    bool readValue(Json& out, int depth)
    {
        skipSpace();
        if (_at == _end)
            return false;
        switch (*_at) {
        case '{': return readObject(out, depth + 1);
        case '[': return readArray(out, depth + 1);
        case '"': {
            std::string text;
            if (!readString(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true", 4);
        case 'f':
            out = false;
            return literal("false", 5);
        case 'n':
            out = nullptr;
            return literal("null", 4);
        default: return readNumber(out);
        }
    }

    bool readObject(Json& out, int depth)
    {
        if (depth > kEditorWireMaxDepth)
            return false;
        ++_at;
        out = Json::object();
        skipSpace();
        if (_at < _end && *_at == '}') {
            ++_at;
            return true;
        }
        while (true) {
            skipSpace();
            std::string key;
            if (_at == _end || *_at != '"' || !readString(key))
                return false;
            skipSpace();
            if (_at == _end || *_at != ':')
                return false;
            ++_at;
            Json value;
            if (!readValue(value, depth))
                return false;
            // A repeated key keeps its first place and its last value, as the library does.
            out[key] = std::move(value);
            skipSpace();
            if (_at == _end)
                return false;
            if (*_at == ',') {
                ++_at;
                continue;
            }
            if (*_at != '}')
                return false;
            ++_at;
            return true;
        }
    }

    bool readArray(Json& out, int depth)
    {
        if (depth > kEditorWireMaxDepth)
            return false;
        ++_at;
        out = Json::array();
        skipSpace();
        if (_at < _end && *_at == ']') {
            ++_at;
            return true;
        }
        while (true) {
            Json value;
            if (!readValue(value, depth))
                return false;
            out.push_back(std::move(value));
            skipSpace();
            if (_at == _end)
                return false;
            if (*_at == ',') {
                ++_at;
                continue;
            }
            if (*_at != ']')
                return false;
            ++_at;
            return true;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool readHex4(unsigned& out)
    {
        if (_end - _at < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(_at[i]);
            if (digit < 0)
                return false;
            out = out * 16 + unsigned(digit);
        }
        _at += 4;
        return true;
    }

    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // At the opening quote. Runs without escapes are copied whole; the text is taken to be
    // valid UTF-8 (it comes from a QString), so only control characters need a look.
    bool readString(std::string& out)
    {
        ++_at;
        while (true) {
            const char* run = _at;
            _at = editorJsonPlainRunEnd(_at, _end);
            out.append(run, size_t(_at - run));
            if (_at == _end || static_cast<unsigned char>(*_at) < 0x20)
                return false;
            if (*_at == '"') {
                ++_at;
                return true;
            }
            ++_at;
            if (_at == _end)
                return false;
            const char escape = *_at++;
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!readHex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (_end - _at < 2 || _at[0] != '\\' || _at[1] != 'u')
                        return false;
                    _at += 2;
                    if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                appendUtf8(out, code);
                break;
            }
            default: return false;
            }
        }
    }

    // The number's extent here, its value from the library, so integers, unsigned values and
    // doubles come out exactly as the library's own reading would make them.
    bool readNumber(Json& out)
    {
        const char* start = _at;
        while (_at < _end && (std::strchr("0123456789+-.eE", *_at) != nullptr) && *_at != '\0')
            ++_at;
        if (_at == start)
            return false;
        out = Json::parse(start, _at, nullptr, false);
        return !out.is_discarded() && out.is_number();
    }

    const char* _at;
    const char* _end;
};

} // namespace

void appendEditorJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Room for the escapes of ordinary text too, so a long body is not copied again as it grows.
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += '"';
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char* run = at;
        at = editorJsonPlainRunEnd(at, end);
        out.append(run, size_t(at - run));
        if (at == end)
            break;
        const auto c = static_cast<unsigned char>(*at++);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

std::optional<Json> readEditorWireJson(std::string_view text)
{
    Json out;
    if (EditorWireReader(text).readDocument(out))
        return out;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace tolvik
