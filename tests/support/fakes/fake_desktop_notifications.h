#pragma once

#include "core/notifications/desktop_notifications.h"
#include "utils/async/completer.h"

#include <QList>
#include <QSet>

#include <optional>

namespace tolvik::test {

// A scriptable notification plug-in: records what is shown and cancelled and
// lists what the test put in `deliveredList`; `failCancel` ids throw.
class FakeDesktopNotifications final : public DesktopNotifications
{
public:
    QList<DesktopNotificationRequest> shown;
    QList<int> cancelled;
    QList<DeliveredNotification> deliveredList;
    QSet<int> failCancel;
    bool hangDelivered = false;
    int initializeCalls = 0;
    ResponseHandler onResponse;

    QCoro::Task<void> initialize(ResponseHandler handler) override
    {
        ++initializeCalls;
        onResponse = std::move(handler);
        co_return;
    }
    QCoro::Task<bool> requestPermissions() override { co_return true; }
    QCoro::Task<void> show(DesktopNotificationRequest request) override
    {
        shown << request;
        co_return;
    }
    QCoro::Task<void> cancel(int id) override
    {
        if (failCancel.contains(id))
            throw std::runtime_error("cancel failed");
        cancelled << id;
        co_return;
    }
    QCoro::Task<QList<DeliveredNotification>> delivered() override
    {
        if (hangDelivered)
            co_await _never.task();
        QList<DeliveredNotification> copy = deliveredList; // co_return would move a member out
        co_return copy;
    }

private:
    Completer<void> _never;
};

} // namespace tolvik::test
