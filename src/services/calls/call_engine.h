#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// The system call interface as notification code drives it: presenting a
// ring and taking it down. This build has no system call interface; the
// calls feature's own incoming-call window implements these.
class CallKitService
{
public:
    virtual ~CallKitService() = default;
    [[nodiscard]] virtual QCoro::Task<void> initialize() = 0;
    // Shows "[<label>] <caller> • <title>" (label and title only when given).
    [[nodiscard]] virtual QCoro::Task<void> showIncomingCall(QString callerAvatar, QString callTitle,
                                                             QString callerName, Json data, bool video,
                                                             QString callKey, std::optional<QString> workspaceLabel) = 0;
};

// The owner of this device's call state.
class SystemCallManager
{
public:
    virtual ~SystemCallManager() = default;
    // Takes a ring down after another device or the backend moved the call on.
    [[nodiscard]] virtual QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType,
                                                               QString carrier) = 0;
};

namespace CallLiveness {
// "ended_at" present, or a status that no call comes back from.
bool isConfirmedDead(const Json& endedAt, const std::optional<QString>& status);
} // namespace CallLiveness

// When each call last rang here, so other carriers do not ring it again.
namespace CallShownRegistry {
inline constexpr const char* kKeyPrefix = "callShown_";
// An empty key is ignored.
void markShown(Preferences& prefs, const QString& callKey, qint64 nowMs);
} // namespace CallShownRegistry

} // namespace tolvik
