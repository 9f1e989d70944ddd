#pragma once

#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// The ids of alerts, messages and rings already announced to one user on this
// device, shared by every carrier (realtime, push worker) through a per-user
// file under a lock; an entry counts for kWindowMs.
class NotificationLedger
{
public:
    static constexpr qint64 kWindowMs = 600'000;

    // None when the user id cannot name a file.
    static std::optional<NotificationLedger> forUser(const QString& folder, const QString& userId);

    // False on any error.
    bool wasClaimed(const QString& id, Instant now) const;
    // Claims the id; true when it was not already claimed within the window.
    bool claim(const QString& id, Instant now);

    QString filePath() const { return _path; }

private:
    explicit NotificationLedger(QString path) : _path(std::move(path)) {}
    QString _path;
};

} // namespace tolvik
