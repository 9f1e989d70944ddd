#include "utils/json/json_pull.h"

#include "utils/json/json_fwd.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tolvik {

namespace {

int jsonPullHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void jsonPullAppendUtf8(std::string& out, char32_t code)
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

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
int jsonPullUtf8Length(const unsigned char* at, const unsigned char* end)
{
    const unsigned char lead = at[0];
    const auto tail = [&](int i, unsigned char low, unsigned char high) {
        return at + i < end && at[i] >= low && at[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return tail(1, 0x80, 0xBF) ? 2 : 0;
    if (lead == 0xE0)
        return tail(1, 0xA0, 0xBF) && tail(2, 0x80, 0xBF) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return tail(1, 0x80, 0xBF) && tail(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xED)
        return tail(1, 0x80, 0x9F) && tail(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xF0)
        return tail(1, 0x90, 0xBF) && tail(2, 0x80, 0xBF) && tail(3, 0x80, 0xBF) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return tail(1, 0x80, 0xBF) && tail(2, 0x80, 0xBF) && tail(3, 0x80, 0xBF) ? 4 : 0;
    if (lead == 0xF4)
        return tail(1, 0x80, 0x8F) && tail(2, 0x80, 0xBF) && tail(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

} // namespace

JsonPull::JsonPull(QByteArrayView utf8) : _at(utf8.data()), _end(utf8.data() + utf8.size())
{
    // A byte-order mark is taken whole or not at all, as the library takes it.
    if (_at < _end && static_cast<unsigned char>(*_at) == 0xEF) {
        if (_end - _at >= 3 && static_cast<unsigned char>(_at[1]) == 0xBB && static_cast<unsigned char>(_at[2]) == 0xBF)
            _at += 3;
        else
            fail();
    }
}

bool JsonPull::beginObject()
{
    if (peek() != Kind::object)
        return false;
    ++_at;
    _first = true;
    return true;
}

bool JsonPull::nextKey(std::string_view& key)
{
    space();
    if (_failed || _at == _end)
        return fail();
    if (*_at == '}') {
        ++_at;
        _first = false;
        return false;
    }
    if (!_first) {
        if (*_at != ',')
            return fail();
        ++_at;
        space();
    }
    _first = false;
    if (_at == _end || *_at != '"' || !scanString(key))
        return fail();
    space();
    if (_at == _end || *_at != ':')
        return fail();
    ++_at;
    if (peek() == Kind::invalid)
        return fail();
    return true;
}

const char* JsonPull::plainRun(const char* from) const
{
    // Eight bytes at a time while none of them is special.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (_end - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t slash = word ^ (ones * '\\');
        const std::uint64_t special = ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | word;
        if ((special & highs) != 0)
            break;
        from += 8;
    }
    while (from < _end) {
        const auto c = static_cast<unsigned char>(*from);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
            break;
        ++from;
    }
    return from;
}

bool JsonPull::readPlainPair(std::string_view& first, std::string_view& second)
{
    space();
    const char* at = _at;
    if (_end - at < 7 || at[0] != '[' || at[1] != '"')
        return false;
    const char* firstEnd = plainRun(at + 2);
    if (_end - firstEnd < 5 || firstEnd[0] != '"' || firstEnd[1] != ',' || firstEnd[2] != '"')
        return false;
    const char* secondEnd = plainRun(firstEnd + 3);
    if (_end - secondEnd < 2 || secondEnd[0] != '"' || secondEnd[1] != ']')
        return false;
    first = std::string_view(at + 2, size_t(firstEnd - (at + 2)));
    second = std::string_view(firstEnd + 3, size_t(secondEnd - (firstEnd + 3)));
    _at = secondEnd + 2;
    _first = false;
    return true;
}

bool JsonPull::scanString(std::string_view& out)
{
    // At the opening quote. Plain runs are returned in place; escapes go through the scratch.
    ++_at;
    const char* start = _at;
    bool copied = false;
    while (true) {
        const char* run = _at;
        _at = plainRun(_at);
        if (_at == _end)
            return fail();
        const auto c = static_cast<unsigned char>(*_at);
        if (c == '"') {
            if (copied) {
                _scratch.append(run, size_t(_at - run));
                out = _scratch;
            } else {
                out = std::string_view(start, size_t(_at - start));
            }
            ++_at;
            return true;
        }
        if (c < 0x20)
            return fail();
        if (c >= 0x80) {
            const int length = jsonPullUtf8Length(reinterpret_cast<const unsigned char*>(_at),
                                                   reinterpret_cast<const unsigned char*>(_end));
            if (length == 0)
                return fail();
            _at += length;
            if (copied)
                _scratch.append(run, size_t(_at - run));
            continue;
        }
        // A backslash.
        if (!copied) {
            _scratch.assign(start, size_t(_at - start));
            copied = true;
        } else {
            _scratch.append(run, size_t(_at - run));
        }
        if (_end - _at < 2)
            return fail();
        const char kind = _at[1];
        _at += 2;
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            _scratch += kind;
            break;
        case 'b':
            _scratch += '\b';
            break;
        case 'f':
            _scratch += '\f';
            break;
        case 'n':
            _scratch += '\n';
            break;
        case 'r':
            _scratch += '\r';
            break;
        case 't':
            _scratch += '\t';
            break;
        case 'u': {
            const auto unit = [this]() -> int {
                if (_end - _at < 4)
                    return -1;
                int value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = jsonPullHex(_at[i]);
                    if (digit < 0)
                        return -1;
                    value = value * 16 + digit;
                }
                _at += 4;
                return value;
            };
            const int first = unit();
            if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
                return fail();
            char32_t code = char32_t(first);
            if (first >= 0xD800 && first <= 0xDBFF) {
                if (_end - _at < 2 || _at[0] != '\\' || _at[1] != 'u')
                    return fail();
                _at += 2;
                const int second = unit();
                if (second < 0xDC00 || second > 0xDFFF)
                    return fail();
                code = 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00);
            }
            jsonPullAppendUtf8(_scratch, code);
            break;
        }
        default:
            return fail();
        }
    }
}

bool JsonPull::scanNumber(std::optional<qint64>* integer)
{
    const char* start = _at;
    const auto digit = [this] { return _at < _end && *_at >= '0' && *_at <= '9'; };
    const bool negative = _at < _end && *_at == '-';
    if (negative)
        ++_at;
    if (!digit())
        return fail();
    if (*_at == '0')
        ++_at;
    else
        while (digit())
            ++_at;
    bool whole = true;
    const char* digitsEnd = _at;
    if (_at < _end && *_at == '.') {
        ++_at;
        if (!digit())
            return fail();
        while (digit())
            ++_at;
        whole = false;
    }
    if (_at < _end && (*_at == 'e' || *_at == 'E')) {
        ++_at;
        if (_at < _end && (*_at == '+' || *_at == '-'))
            ++_at;
        if (!digit())
            return fail();
        while (digit())
            ++_at;
        whole = false;
    }
    if (integer)
        integer->reset();
    if (whole) {
        // As the library reads it: within 64 bits an integer, beyond them a double.
        const char* from = negative ? start + 1 : start;
        quint64 magnitude = 0;
        const auto read = std::from_chars(from, digitsEnd, magnitude);
        if (read.ec == std::errc()) {
            const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
            if (magnitude <= limit || !negative) {
                if (integer && magnitude <= limit)
                    *integer = negative ? qint64(0 - magnitude) : qint64(magnitude);
                return true;
            }
        }
    }
    double value = 0;
    const auto read = std::from_chars(start, _at, value);
    if (read.ec == std::errc::result_out_of_range) {
        // Too small reads as zero, too large is refused: which one is the decimal exponent's sign.
        long exponent = 0;
        const char* e = start;
        while (e < _at && *e != 'e' && *e != 'E')
            ++e;
        if (e < _at) {
            // Read within the token (the text need not end in a NUL), saturated.
            const char* p = e + 1;
            const bool below = p < _at && *p == '-';
            if (p < _at && (*p == '+' || *p == '-'))
                ++p;
            for (; p < _at; ++p)
                exponent = std::min(exponent * 10 + (*p - '0'), 1000000000L);
            if (below)
                exponent = -exponent;
        }
        const char* digits = negative ? start + 1 : start;
        long leading = 0; // digits before the point, past leading zeros
        bool seenNonZero = false;
        for (const char* p = digits; p < e && *p != '.'; ++p) {
            seenNonZero = seenNonZero || *p != '0';
            if (seenNonZero)
                ++leading;
        }
        if (leading + exponent > 0)
            return fail();
    } else if (read.ec != std::errc()) {
        return fail();
    }
    return true;
}

bool JsonPull::literal(std::string_view word)
{
    if (size_t(_end - _at) < word.size() || std::memcmp(_at, word.data(), word.size()) != 0)
        return fail();
    _at += word.size();
    return true;
}

std::optional<QString> JsonPull::readText()
{
    std::string_view utf8;
    if (!readString(utf8))
        return std::nullopt;
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

bool JsonPull::readBool(bool& value)
{
    if (peek() != Kind::boolean)
        return false;
    value = *_at == 't';
    return literal(value ? "true" : "false");
}

bool JsonPull::readInteger(std::optional<qint64>& value)
{
    if (peek() != Kind::number)
        return false;
    return scanNumber(&value);
}

bool JsonPull::skip()
{
    // Without recursion, and no deeper than parseJson reads.
    std::vector<char> open;
    do {
        std::string_view ignored;
        switch (peek()) {
        case Kind::object:
            beginObject();
            open.push_back('}');
            if (open.size() > kJsonMaxDepth)
                return fail();
            break;
        case Kind::array:
            beginArray();
            open.push_back(']');
            if (open.size() > kJsonMaxDepth)
                return fail();
            break;
        case Kind::string:
            if (!scanString(ignored))
                return false;
            break;
        case Kind::number:
            if (!scanNumber(nullptr))
                return false;
            break;
        case Kind::boolean:
            if (!literal(*_at == 't' ? "true" : "false"))
                return false;
            break;
        case Kind::null:
            if (!literal("null"))
                return false;
            break;
        case Kind::invalid:
            return fail();
        }
        // Close what ends here, then stand at the next value of the innermost open one.
        while (!open.empty()) {
            const bool more = open.back() == '}' ? nextKey(ignored) : nextElement();
            if (_failed)
                return false;
            if (more)
                break;
            open.pop_back();
        }
    } while (!open.empty());
    return !_failed;
}

bool JsonPull::finished()
{
    space();
    // The library ends its input at a NUL byte between tokens (its reader of C strings): what
    // follows one is not read.
    return !_failed && (_at == _end || *_at == '\0');
}

} // namespace tolvik
