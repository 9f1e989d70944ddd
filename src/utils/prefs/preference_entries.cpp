#include "utils/prefs/preference_entries.h"

#include <cstring>
#include <optional>
#include <string>

namespace tolvik {

bool isRetiredAnswerPreference(std::string_view key)
{
    if (key.starts_with("calendar_ranges_v1_"))
        return true;
    // "computers:<user>:computers[:<workspace>]" and "computers:<user>:needs-input".
    constexpr std::string_view computers = "computers:";
    if (!key.starts_with(computers))
        return false;
    key.remove_prefix(computers.size());
    const std::size_t user = key.find(':');
    if (user == std::string_view::npos)
        return false;
    const std::string_view list = key.substr(user + 1);
    return list == "needs-input" || list == "computers" || list.starts_with("computers:");
}

PreferenceEntries readPreferenceEntries(const QByteArray& data)
{
    PreferenceEntries read;
    const char* const text = data.constData();
    const std::size_t size = std::size_t(data.size());
    std::size_t at = 0;
    // JSON's own white space, as the parser of a whole file takes it.
    const auto skipSpace = [&] {
        while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    };
    // A byte order mark before the object, as the parser skips it.
    if (data.startsWith("\xEF\xBB\xBF"))
        at = 3;
    skipSpace();
    const bool objectFirst = at < size && text[at] == '{';
    at = std::size_t(data.indexOf('{'));
    if (at == std::size_t(-1))
        return read;
    ++at;
    // Where the JSON string starting at `from` (a quote) ends, past its closing quote.
    const auto stringEnd = [&](std::size_t from) -> std::size_t {
        std::size_t i = from + 1;
        for (;;) {
            const void* quote = i < size ? std::memchr(text + i, '"', size - i) : nullptr;
            if (!quote)
                return std::string::npos;
            const std::size_t q = std::size_t(static_cast<const char*>(quote) - text);
            std::size_t slashes = 0;
            while (q - slashes > from + 1 && text[q - slashes - 1] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                return q + 1;
            i = q + 1;
        }
    };
    // After the object only white space, or a NUL the parser takes for the end of the text.
    const auto closes = [&] {
        ++at;
        skipSpace();
        return objectFirst && (at == size || text[at] == '\0');
    };
    skipSpace();
    if (at < size && text[at] == '}') {
        read.whole = closes();
        return read;
    }
    for (;;) {
        skipSpace();
        if (at >= size || text[at] != '"')
            break;
        const std::size_t keyEnd = stringEnd(at);
        if (keyEnd == std::string::npos)
            break;
        const std::optional<Json> key = parseJson(QByteArrayView(text + at, qsizetype(keyEnd - at)));
        at = keyEnd;
        skipSpace();
        if (!key || !key->is_string() || at >= size || text[at] != ':')
            break;
        ++at;
        // The value runs to the first comma or closing brace outside strings and brackets.
        const std::size_t valueStart = at;
        int depth = 0;
        bool ended = false;
        while (at < size) {
            const char c = text[at];
            if (c == '"') {
                at = stringEnd(at);
                if (at == std::string::npos)
                    break;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    ended = true;
                    break;
                }
                --depth;
            } else if (c == ',' && depth == 0) {
                ended = true;
                break;
            } else if (c == '\0') {
                break; // the parser would take it for the end of a value's text
            }
            ++at;
        }
        if (!ended)
            break;
        const std::string& name = key->get_ref<const std::string&>();
        if (isRetiredAnswerPreference(name)) {
            ++read.unread;
        } else {
            std::optional<Json> value = parseJson(QByteArrayView(text + valueStart, qsizetype(at - valueStart)));
            if (!value)
                break;
            read.values[name] = std::move(*value);
        }
        if (text[at] == '}') {
            read.whole = closes();
            break;
        }
        if (text[at] != ',')
            break;
        ++at;
    }
    return read;
}

} // namespace tolvik
