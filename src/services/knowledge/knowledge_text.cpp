#include "services/knowledge/knowledge_text.h"

#include "models/knowledge/knowledge_item.h"
#include "utils/json/json.h"

#include <cmath>
#include <limits>

namespace tolvik::knowledge_text {

QString decodeHtml(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const std::pair<QLatin1StringView, QStringView> kEntities[] = {
        {QLatin1StringView("&amp;"), u"&"},       {QLatin1StringView("&lt;"), u"<"},
        {QLatin1StringView("&gt;"), u">"},        {QLatin1StringView("&quot;"), u"\""},
        {QLatin1StringView("&#039;"), u"'"},      {QLatin1StringView("&ldquo;"), u"\u201C"},
        {QLatin1StringView("&rdquo;"), u"\u201D"}, {QLatin1StringView("&ndash;"), u"\u2013"},
        {QLatin1StringView("&mdash;"), u"\u2014"},
    };
    for (const auto& [entity, symbol] : kEntities)
        text.replace(entity, symbol.toString());
    return text;
}

QString stripHtml(const QString& text)
{
    // One pass instead of a regular expression: "<" up to the next ">" goes; an unclosed "<" stays.
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
            out.append(QStringView(text).mid(i));
            break;
        }
        out.append(c);
        ++i;
    }
    out.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
    return out.trimmed();
}

qint64 toInt(const Json* value)
{
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->is_number_unsigned() ? static_cast<qint64>(std::min<quint64>(
                                                 value->get<quint64>(), std::numeric_limits<qint64>::max()))
                                           : value->get<qint64>();
    if (value->is_number_float()) {
        const double real = value->get<double>();
        if (!std::isfinite(real) || std::fabs(real) >= 9.2e18)
            return 0;
        return static_cast<qint64>(std::trunc(real));
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 read = QString::fromStdString(value->get<std::string>()).toLongLong(&ok, 10);
        return ok ? read : 0;
    }
    return 0;
}

Json parseJson(QByteArrayView text)
{
    Json decoded = Json::parse(text.begin(), text.end(), nullptr, false);
    return decoded.is_discarded() ? Json::object() : decoded;
}

quint32 textHash(const QString& text)
{
    return knowledgeTextHash(text);
}

} // namespace tolvik::knowledge_text
