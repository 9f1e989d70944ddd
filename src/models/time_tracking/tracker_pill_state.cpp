#include "models/time_tracking/tracker_pill_state.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QStringList>

#include <cmath>

namespace tolvik {

std::optional<TrackerPillState> TrackerPillState::fromJson(const QString& text)
{
    const std::optional<Json> parsed = parseJson(QByteArrayView(text.toUtf8()));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    TrackerPillState state;
    state.label = JsonRead::text(*parsed, "label").value_or(QString());
    if (const std::optional<QString> since = JsonRead::text(*parsed, "since"))
        state.since = parseIsoLenient(*since);
    const QString dot = JsonRead::text(*parsed, "dot").value_or(QString());
    state.dot = dot == u"tracking" || dot == u"needsYou" ? dot : QStringLiteral("none");
    return state;
}

std::optional<TrackerTheme> trackerPillThemeOf(const QString& text)
{
    const std::optional<Json> parsed = parseJson(QByteArrayView(text.toUtf8()));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json* theme = JsonRead::object(*parsed, "theme");
    if (!theme)
        return std::nullopt;
    return TrackerTheme::fromJson(*theme);
}

QString trackerPillPositionKey(const QString& display, QSize devicePixels)
{
    return QStringLiteral("tracker_pill.position.%1:%2x%3").arg(display).arg(devicePixels.width()).arg(devicePixels.height());
}

namespace {

QString trackerPillNumber(double value)
{
    QString text = QString::number(value, 'g', 17);
    // The shortest form that reads back exactly.
    for (int digits = 1; digits <= 17; ++digits) {
        const QString shorter = QString::number(value, 'g', digits);
        if (shorter.toDouble() == value) {
            text = shorter;
            break;
        }
    }
    if (text.contains(u'e') || text.contains(u'E')) {
        // Plain digits only, and still the same number: one decimal would write 1e-10 as 0.0.
        for (int decimals = 1; decimals <= 340; ++decimals) {
            text = QString::number(value, 'f', decimals);
            if (text.toDouble() == value)
                break;
        }
    }
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString trackerPillPositionText(QPointF topLeft)
{
    return trackerPillNumber(topLeft.x()) + u',' + trackerPillNumber(topLeft.y());
}

std::optional<QPointF> trackerPillPositionOf(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    bool xOk = false;
    bool yOk = false;
    const double x = parts[0].trimmed().toDouble(&xOk);
    const double y = parts[1].trimmed().toDouble(&yOk);
    if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

} // namespace tolvik
