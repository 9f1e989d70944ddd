#include "services/notifications/notification_swipes.h"

#include "services/http/http_transport.h"
#include "services/notifications/background_session.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {
namespace notification_swipes_detail {

const QLoggingCategory& swipesLog()
{
    return logCategory("notifications.swipes");
}

Preferences& swipesPrefs(const NotificationSwipes::Options& options)
{
    return options.prefs ? *options.prefs : Preferences::instance();
}

QString swipesText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : displayText(value);
}

// Null values dropped, everything else in its text form.
NotificationSwipes::Record swipesRecordOf(const Json& object)
{
    NotificationSwipes::Record record;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().is_null())
            continue;
        record.insert(QString::fromStdString(it.key()), swipesText(it.value()));
    }
    return record;
}

Json swipesEncode(const QList<NotificationSwipes::Record>& records)
{
    Json list = Json::array();
    for (const auto& record : records) {
        Json object = Json::object();
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            object[it.key().toStdString()] = it.value().toStdString();
        list.push_back(std::move(object));
    }
    return list;
}

bool swipesAccepted(const NotificationSwipes::Record& swipe)
{
    return !swipe.value(QStringLiteral("room_id")).isEmpty() || !swipe.value(QStringLiteral("panel_id")).isEmpty();
}

Json swipesBody(const NotificationSwipes::Record& record, const QString& deviceId)
{
    Json body = Json::object();
    const auto putText = [&](const char* key) {
        const QString value = record.value(QString::fromLatin1(key));
        if (!value.isEmpty())
            body[key] = value.toStdString();
    };
    putText("room_id");
    putText("message_id");
    bool integral = false;
    const qint64 seq = record.value(QStringLiteral("server_seq_id")).toLongLong(&integral);
    if (integral)
        body["server_seq_id"] = seq;
    putText("panel_id");
    if (!deviceId.isEmpty())
        body["device_id"] = deviceId.toStdString();
    return body;
}

} // namespace notification_swipes_detail

QList<NotificationSwipes::Record> NotificationSwipes::decode(const std::optional<QString>& text)
{
    QList<Record> records;
    if (!text || text->isEmpty())
        return records;
    const Json list = Json::parse(text->toStdString(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return records;
    for (const Json& item : list) {
        if (item.is_object())
            records << notification_swipes_detail::swipesRecordOf(item);
    }
    return records;
}

QList<NotificationSwipes::Record> NotificationSwipes::stored(const Options& options)
{
    return decode(notification_swipes_detail::swipesPrefs(options).getString(kStoreKey));
}

void NotificationSwipes::record(const Record& swipe, const Options& options)
{
    using namespace notification_swipes_detail;
    if (!swipesAccepted(swipe))
        return;
    try {
        QList<Record> records = stored(options);
        records << swipe;
        while (records.size() > kMaxRecords)
            records.removeFirst();
        swipesPrefs(options).setString(kStoreKey, QString::fromStdString(swipesEncode(records).dump()));
    } catch (...) {
        logCaughtFailure(swipesLog(), "recording a swipe");
    }
}

void NotificationSwipes::recordById(int bannerId, const Options& options)
{
    using namespace notification_swipes_detail;
    try {
        Preferences& prefs = swipesPrefs(options);
        const QString key = kInfoPrefix + QString::number(bannerId);
        const std::optional<QString> info = prefs.getString(key);
        if (!info)
            return;
        prefs.remove(key);
        const Json object = Json::parse(info->toStdString(), nullptr, false);
        if (object.is_discarded() || !object.is_object())
            return;
        Record swipe;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().is_string())
                return; // only text values make a swipe
            swipe.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
        }
        record(swipe, options);
    } catch (...) {
        logCaughtFailure(swipesLog(), "recording a dismissed banner");
    }
}

QCoro::Task<int> NotificationSwipes::drain(TokenSource token, QString deviceId, Options options)
{
    using namespace notification_swipes_detail;
    const QList<Record> records = stored(options);
    if (records.isEmpty())
        co_return 0;
    std::optional<QString> bearer;
    try {
        if (token)
            bearer = co_await token();
    } catch (...) {
        logCaughtFailure(swipesLog(), "reading the token for swipes");
    }
    if (!bearer || bearer->isEmpty())
        co_return 0;
    const QString base = options.baseUrl ? *options.baseUrl : backgroundBackendUrl(options.prefs);
    HttpTransport& transport = options.transport ? *options.transport : HttpTransport::instance();

    QList<Record> kept;
    int delivered = 0;
    for (const Record& record : records) {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(base + QStringLiteral("/api/v1/notifications/banner-cleared"));
        request.setHeader("Content-Type", "application/json");
        request.bearerToken = *bearer;
        request.body = QByteArray::fromStdString(swipesBody(record, deviceId).dump());
        CancellationToken cancel = request.cancellation;
        try {
            const HttpResponse response = co_await withTimeout(transport.send(std::move(request)), kRequestTimeoutMs);
            if (response.status < 500) {
                ++delivered;
                continue;
            }
        } catch (...) {
            cancel.cancel();
            logCaughtFailure(swipesLog(), "reporting a swipe");
        }
        kept << record;
    }
    // Swipes recorded while the drain ran stay behind the ones it kept.
    QList<Record> now = stored(options);
    QList<Record> merged = kept;
    for (qsizetype i = records.size(); i < now.size(); ++i)
        merged << now.at(i);
    swipesPrefs(options).setString(kStoreKey, QString::fromStdString(swipesEncode(merged).dump()));
    co_return delivered;
}

} // namespace tolvik
