#include "utils/json/json_writer.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace tolvik {

JsonWriter::JsonWriter(qsizetype expectedBytes)
{
    _bytes.resize(std::max<qsizetype>(expectedBytes, 256));
    _data = _bytes.data();
}

void JsonWriter::grow(qsizetype more)
{
    _bytes.resize(std::max(_size + more, _bytes.size() * 2));
    _data = _bytes.data();
}

void JsonWriter::put(const char* text, qsizetype length)
{
    reserve(length);
    std::memcpy(_data + _size, text, size_t(length));
    _size += length;
}

void JsonWriter::open(char bracket)
{
    separate();
    put(bracket);
}

void JsonWriter::close(char bracket)
{
    put(bracket);
    _needComma = true;
}

void JsonWriter::key(std::string_view name)
{
    separate();
    reserve(qsizetype(name.size()) + 3);
    _data[_size++] = '"';
    std::memcpy(_data + _size, name.data(), name.size());
    _size += qsizetype(name.size());
    _data[_size++] = '"';
    _data[_size++] = ':';
}

void JsonWriter::textKey(const QString& name)
{
    separate();
    const QByteArray utf8 = name.toUtf8();
    put('"');
    escaped(std::string_view(utf8.constData(), size_t(utf8.size())));
    put('"');
    put(':');
}

void JsonWriter::string(const QString& text)
{
    // Plain ASCII (ids, names, times) goes straight in, without a UTF-8 copy first.
    const qsizetype length = text.size();
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    bool plain = true;
    for (qsizetype i = 0; i < length && plain; ++i)
        plain = units[i] >= 0x20 && units[i] < 0x80 && units[i] != u'"' && units[i] != u'\\';
    if (!plain) {
        const QByteArray utf8 = text.toUtf8();
        string(std::string_view(utf8.constData(), size_t(utf8.size()))); // NULs included
        return;
    }
    separate();
    reserve(length + 2);
    _data[_size++] = '"';
    for (qsizetype i = 0; i < length; ++i)
        _data[_size++] = char(units[i]);
    _data[_size++] = '"';
    _needComma = true;
}

void JsonWriter::string(std::string_view utf8)
{
    separate();
    put('"');
    escaped(utf8);
    put('"');
    _needComma = true;
}

void JsonWriter::escaped(std::string_view utf8)
{
    // As the library writes strings: the quote, the backslash and control characters escaped,
    // the short forms where JSON has them, everything else (UTF-8 included) as it is.
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        put(utf8.data() + plainFrom, qsizetype(i - plainFrom));
        plainFrom = i + 1;
        switch (c) {
        case '"':
            put("\\\"", 2);
            break;
        case '\\':
            put("\\\\", 2);
            break;
        case '\b':
            put("\\b", 2);
            break;
        case '\f':
            put("\\f", 2);
            break;
        case '\n':
            put("\\n", 2);
            break;
        case '\r':
            put("\\r", 2);
            break;
        case '\t':
            put("\\t", 2);
            break;
        default: {
            const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            put(code, 6);
        }
        }
    }
    put(utf8.data() + plainFrom, qsizetype(utf8.size() - plainFrom));
}

void JsonWriter::integer(qint64 value)
{
    separate();
    reserve(24);
    const auto written = std::to_chars(_data + _size, _data + _size + 24, value);
    _size = written.ptr - _data;
    _needComma = true;
}

void JsonWriter::boolean(bool value)
{
    separate();
    if (value)
        put("true", 4);
    else
        put("false", 5);
    _needComma = true;
}

void JsonWriter::null()
{
    separate();
    put("null", 4);
    _needComma = true;
}

void JsonWriter::wireTime(Instant instant)
{
    separate();
    reserve(kWireTimeMaxBytes + 2);
    putWireTime(instant);
    _needComma = true;
}

void JsonWriter::wireTimePair(Instant first, Instant second)
{
    separate();
    reserve(2 * kWireTimeMaxBytes + 7);
    _data[_size++] = '[';
    putWireTime(first);
    _data[_size++] = ',';
    putWireTime(second);
    _data[_size++] = ']';
    _needComma = true;
}

void JsonWriter::putWireTime(Instant instant)
{
    _data[_size++] = '"';
    // Times come in runs within a minute (a block's spans): the text up to the minute
    // ("2025-01-01T09:30:") is kept from the last one and only the seconds are written.
    const qint64 micros = instant.micros();
    const qint64 minute = micros / 60000000 - (micros % 60000000 < 0 ? 1 : 0);
    if (minute == _minute) {
        std::memcpy(_data + _size, _minuteText, kMinuteTextBytes);
        const auto within = unsigned(micros - minute * 60000000); // microseconds into the minute
        const unsigned second = within / 1000000;
        const unsigned sub = within % 1000000;
        char* at = _data + _size + kMinuteTextBytes;
        *at++ = char('0' + second / 10);
        *at++ = char('0' + second % 10);
        *at++ = '.';
        const unsigned milli = sub / 1000;
        *at++ = char('0' + milli / 100);
        *at++ = char('0' + milli / 10 % 10);
        *at++ = char('0' + milli % 10);
        if (const unsigned micro = sub % 1000; micro != 0) {
            *at++ = char('0' + micro / 100);
            *at++ = char('0' + micro / 10 % 10);
            *at++ = char('0' + micro % 10);
        }
        *at++ = 'Z';
        _size = at - _data;
    } else {
        const int length = writeWireTime(instant, _data + _size);
        // The usual form only ("YYYY-MM-DDTHH:MM:SS.fffZ" or six digits): years past 9999 are not kept.
        if ((length == 24 || length == 27) && _data[_size + kMinuteTextBytes - 1] == ':') {
            std::memcpy(_minuteText, _data + _size, kMinuteTextBytes);
            _minute = minute;
        } else {
            _minute = std::numeric_limits<qint64>::min();
        }
        _size += length;
    }
    _data[_size++] = '"';
}

void JsonWriter::value(const Json& value)
{
    separate();
    const std::string text = value.dump();
    put(text.data(), qsizetype(text.size()));
    _needComma = true;
}

QByteArray JsonWriter::take()
{
    _bytes.resize(_size);
    _data = nullptr;
    _size = 0;
    _needComma = false;
    return std::move(_bytes);
}

} // namespace tolvik
