#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;
class Preferences;

struct NotificationSwipesOptions
{
    Preferences* prefs = nullptr;       // none: Preferences::instance()
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    std::optional<QString> baseUrl;     // none: backgroundBackendUrl()
};

// Banners the user swiped away here, kept in the preferences until the
// backend has been told (POST "/api/v1/notifications/banner-cleared").
class NotificationSwipes
{
public:
    using Record = QMap<QString, QString>;
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr int kMaxRecords = 50;
    static constexpr qint64 kRequestTimeoutMs = 8000;
    static inline const QString kStoreKey = QStringLiteral("notification_swipes");
    static inline const QString kInfoPrefix = QStringLiteral("notification_swipe_info_");

    using Options = NotificationSwipesOptions;

    NotificationSwipes() = delete;

    // Needs a "room_id" or a "panel_id"; never fails.
    static void record(const Record& swipe, const Options& options = {});
    // Consumes "notification_swipe_info_<id>" and records it; never fails.
    static void recordById(int bannerId, const Options& options = {});
    // The number of records delivered; a record stays unless answered below 500.
    [[nodiscard]] static QCoro::Task<int> drain(TokenSource token, QString deviceId, Options options = {});

    static QList<Record> decode(const std::optional<QString>& text);
    static QList<Record> stored(const Options& options = {});
};

} // namespace tolvik
