#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>
#include <string_view>

namespace tolvik {

// Compact JSON text written straight into bytes: the same text as Json::dump() of the value
// built member by member, for stored files too large to hold as a Json tree first (a tracker
// queue of two thousand blocks is a hundred megabytes of spans). The caller keeps the shape
// well formed; separators are the writer's.
class JsonWriter
{
public:
    explicit JsonWriter(qsizetype expectedBytes = 0);

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // A key of plain text (no character that needs escaping).
    void key(std::string_view name);
    // A key of any text (a title, a window's state), escaped as a string is.
    void textKey(const QString& name);

    void string(const QString& text);
    void string(std::string_view utf8);
    // The text, or null when there is none.
    void textOrNull(const std::optional<QString>& text)
    {
        if (text)
            string(*text);
        else
            null();
    }
    void integer(qint64 value);
    void boolean(bool value);
    void null();
    // An instant in the wire form, as a string.
    void wireTime(Instant instant);
    // A list of two instants, as a span is written.
    void wireTimePair(Instant first, Instant second);
    // A small value through the library's own writer.
    void value(const Json& value);

    QByteArray take();

private:
    void open(char bracket);
    void close(char bracket);
    void separate()
    {
        if (_needComma)
            put(',');
        _needComma = false;
    }
    void reserve(qsizetype more)
    {
        if (_size + more > _bytes.size())
            grow(more);
    }
    void grow(qsizetype more);
    void put(char c)
    {
        reserve(1);
        _data[_size++] = c;
    }
    void put(const char* text, qsizetype length);
    void escaped(std::string_view utf8);
    void putWireTime(Instant instant); // room made by the caller

    QByteArray _bytes; // sized ahead; the first _size bytes are written
    char* _data = nullptr;
    qsizetype _size = 0;
    bool _needComma = false;
    static constexpr int kMinuteTextBytes = 17;
    qint64 _minute = std::numeric_limits<qint64>::min(); // the minute _minuteText is of
    char _minuteText[kMinuteTextBytes] = {};
};

} // namespace tolvik
