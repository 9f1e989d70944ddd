#pragma once

#include "models/notifications/notification_target.h"
#include "services/notifications/entry_trace.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class NotificationHandlerService;

struct NotificationOpenOptions
{
    std::optional<QString> roomId;
    std::optional<QString> messageId;
    Json chatData = Json::object();
    EntryPoint point = EntryPoint::inApp;
};

// Opens what a notification points to: its room, an invitation, a meeting, an
// approval, an in-app route, or the notification tray when nothing fits.
class NotificationTargetOpener
{
public:
    using OpenOptions = NotificationOpenOptions;

    // Through the process's handler service.
    [[nodiscard]] static QCoro::Task<bool> open(NotificationTarget target, OpenOptions options = OpenOptions());
    [[nodiscard]] static QCoro::Task<bool> open(NotificationHandlerService& handler, NotificationTarget target,
                                                OpenOptions options);
};

} // namespace tolvik
