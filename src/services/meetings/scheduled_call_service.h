#pragma once

#include "models/meetings/scheduled_call.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <stdexcept>

namespace tolvik {

// A meeting read failed: "User not authenticated" or "Scheduled call not found".
class ScheduledCallError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The scheduled meetings of the backend: the read by id and a room's upcoming ones.
class ScheduledCallService
{
public:
    explicit ScheduledCallService(BackendJsonClient client);

    // The meeting as the backend has it now.
    [[nodiscard]] QCoro::Task<ScheduledCall> getScheduledCallById(QString id) const;
    // The room's upcoming meetings; an empty list signed out, on a refusal or
    // any failure (never throws). Items that cannot be read are skipped.
    [[nodiscard]] QCoro::Task<QList<ScheduledCall>> getScheduledCallsForRoom(QString roomId) const;

private:
    BackendJsonClient _client;
};

} // namespace tolvik
