#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Clock;
class Preferences;

// The one call this device was in, per user, kept so that after a restart the call can be
// offered again while the backend still reports it live. Nothing here fails outwards.
class ActiveCallStore
{
public:
    static constexpr const char* kKeyPrefix = "brisko.active_call_v1";
    // A record four hours old or more is dropped without asking the backend.
    static constexpr qint64 kMaxAgeHours = 3;

    struct Ports
    {
        Preferences& preferences;
        Clock& clock;
        // The signed-in user; none: nobody known.
        std::function<std::optional<QString>()> userId;
        // The call's session row (CallBackendClient.call); none when the backend does not know it.
        std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> lookupCall;
    };

    explicit ActiveCallStore(Ports ports);

    // "brisko.active_call_v1_<user>", or the bare prefix without a user.
    static QString keyFor(const std::optional<QString>& userId);

    void persist(const QString& callType, const std::optional<QString>& callerId,
                 const std::optional<QString>& chatRoomId, const QString& sessionId);
    // The stored record while it is under four hours old and its call still rings or runs; a
    // record that fails a test is removed, one that cannot be told (an error) is kept.
    [[nodiscard]] QCoro::Task<std::optional<Json>> loadIfStillActive();
    // Removes the record of `userId` (none: the signed-in user's).
    void clear(const std::optional<QString>& userId = std::nullopt);

private:
    Ports _ports;
};

} // namespace tolvik
