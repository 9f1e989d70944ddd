#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One notification shown directly through the desktop (not through "postAlert").
struct DesktopNotificationRequest
{
    int id = 0;
    QString title;
    QString body;
    QString payload;
    bool playSound = false;
    QString category;
};

// A notification the desktop still shows.
struct DeliveredNotification
{
    std::optional<int> id;
    std::optional<QString> tag;
    std::optional<QString> groupKey;
};

// A tap, an action or a typed reply on a banner; the payload as it was posted.
struct DesktopNotificationResponse
{
    int id = 0;
    QString actionId; // empty for a plain tap
    std::optional<QString> input;
    QString payload;
    // The user swiped or closed it away; no action then.
    bool dismissed = false;
};

// This device's notification plug-in: shows, lists and cancels notifications
// by numeric id and hands their responses to one handler. Linux answers it
// over freedesktop notifications; tests use a scriptable fake.
class DesktopNotifications
{
public:
    using ResponseHandler = std::function<void(const DesktopNotificationResponse&)>;

    virtual ~DesktopNotifications() = default;

    [[nodiscard]] virtual QCoro::Task<void> initialize(ResponseHandler onResponse) = 0;
    // False when refused or not answered.
    [[nodiscard]] virtual QCoro::Task<bool> requestPermissions() = 0;
    [[nodiscard]] virtual QCoro::Task<void> show(DesktopNotificationRequest request) = 0;
    [[nodiscard]] virtual QCoro::Task<void> cancel(int id) = 0;
    [[nodiscard]] virtual QCoro::Task<QList<DeliveredNotification>> delivered() = 0;
};

} // namespace tolvik
