#pragma once

#include "models/user/user_status.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tolvik {

// People's statuses as a view reads and follows them; the window's presence holder implements it.
class UserStatuses
{
public:
    virtual ~UserStatuses() = default;

    // The person's status now; none before the first value.
    virtual std::optional<UserStatus> statusOf(const QString& userId) = 0;
    // Runs `changed` with each new status of the person while `receiver` lives.
    virtual void onStatusChange(const QString& userId, QObject* receiver,
                                std::function<void(const std::optional<UserStatus>&)> changed) = 0;
};

} // namespace tolvik
