// The signed-in user's calendar entries under "/api/v1". The stand-in holds no
// calendar of its own yet, so a valid range answers an empty list.
//
//   GET /calendar/entries?from=<ISO-8601>&until=<ISO-8601> -> {"from", "until", "entries": []}
#include "api_context.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

namespace tolvik::devbackend {

namespace {

bool calendarRoutesValidTime(const QString& text)
{
    return !text.isEmpty() && QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

} // namespace

void registerCalendarRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/calendar/entries"),
               withBearer(context, [](const HttpRequest& request, const AuthContext&) {
        const QString from = request.queryValue(QStringLiteral("from"));
        const QString until = request.queryValue(QStringLiteral("until"));
        for (const auto& [name, value] : {std::pair{QStringLiteral("from"), from}, std::pair{QStringLiteral("until"), until}}) {
            if (!calendarRoutesValidTime(value))
                return HttpResponse::fieldIssue(422, name, QStringLiteral("Invalid datetime"),
                                                QStringLiteral("datetime_parsing"));
        }
        if (QDateTime::fromString(until, Qt::ISODateWithMs) < QDateTime::fromString(from, Qt::ISODateWithMs))
            return HttpResponse::fieldIssue(422, QStringLiteral("until"), QStringLiteral("until is before from"),
                                            QStringLiteral("value_error"));
        return HttpResponse::json(200, Json{{"from", from.toStdString()}, {"until", until.toStdString()},
                                            {"entries", Json::array()}});
    }));
}

} // namespace tolvik::devbackend
