#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A computer is kept as the backend's JSON object; these read the keys the screens need.

// True only when "can_use" is JSON true.
bool canUseComputer(const Json& entry);
// True only when "can_administer" is JSON true.
bool canAdministerComputer(const Json& entry);

// Why a personal computer is not fully usable, and the line that fixes it, if any.
struct ConnectionHint
{
    QString message;
    std::optional<QString> command;
    bool operator==(const ConnectionHint&) const = default;
};

// None for cloud, disabled and revoked computers and for one that needs nothing.
std::optional<ConnectionHint> computerConnectionHint(const Json& entry);
// Hosts from 0.2.0 on update themselves; an absent or empty version is not older.
bool hostOlderThanSelfUpdating(const std::optional<QString>& version);

// "Disabled", "Connected", "Last seen <local date and time>" or "Never connected".
QString computerConnectionText(const Json& entry);
// The sentence about a host update waiting for sessions to end.
QString pendingUpdateText(const Json& update);
// "Run code", "Terminal", "Repositories", "Coding agent", else the key itself.
QString computerCapabilityName(const QString& key);

// Where a one-time enrolment code stands.
struct EnrollmentStatus
{
    QString codeId;
    QString status = QStringLiteral("waiting"); // waiting, redeemed, connected, failed, expired
    std::optional<Instant> expiresAt;
    std::optional<QString> computerId;
    std::optional<QString> computerName;
    std::optional<QString> failureStage;
    std::optional<QString> failureMessage;

    // None unless an object with a non-empty text "code_id".
    static std::optional<EnrollmentStatus> fromJson(const Json& value);
    bool pastExpiry(Instant now) const;
    // Nothing more will happen to the code: connected, expired, or failed for good.
    bool settled(Instant now) const;
    bool operator==(const EnrollmentStatus&) const = default;
};

// The install lines used when the backend sends none. Offered only when the backend is reached
// over https (or on this machine) and the code is a plain token, so neither a script fetched in the
// clear nor a code holding shell characters ends up pasted into a terminal.
std::optional<QString> fallbackInstallCommand(const QString& backendUrl, const QString& code);
std::optional<QString> fallbackWindowsInstallCommand(const QString& backendUrl, const QString& code);

// The expiry as the enrolment panel writes it: local "yyyy-MM-dd HH:mm:ss.zzz" (six fraction
// digits when the time carries microseconds).
QString enrollmentExpiryText(Instant expiry);

// An enrolment code that can no longer be reissued.
class EnrollmentCodeGone : public std::runtime_error
{
public:
    explicit EnrollmentCodeGone(const QString& detail = QStringLiteral("That code is gone."));
    QString detail() const { return _detail; }

private:
    QString _detail;
};

} // namespace tolvik
