#pragma once

#include "models/cycles/cycle.h"
#include "models/cycles/cycle_progress.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/kept_write.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;
class Clock;

// The cycle endpoints' own refusal: an answer that was not a readable success. Its status is the
// answer's; its text is "CycleApiException(<status>, <code>): <message>".
class CycleApiException : public BackendApiException
{
public:
    static constexpr const char* kRequestFailed = "cycle_request_failed";
    static constexpr const char* kMalformedResponse = "cycle_malformed_response";

    CycleApiException(int status, QString code, QString message);

    // A refusal (400 or above): the backend's "error" code and message, each falling back on its own.
    static CycleApiException refused(int status, const Json& body);
    // A success without the object the call reads under "data".
    static CycleApiException malformed(int status);
};

// The values of a workspace's cycle settings a save sends (never the team, never the time zone).
struct CycleSettingsUpdate
{
    bool enabled = false;
    qint64 durationWeeks = 2;
    qint64 startWeekday = 1;
    qint64 cooldownDays = 0;
    qint64 upcomingCount = 2;
    bool autoAddStarted = true;
    bool autoRollover = true;
    double defaultEstimateHours = 1.0;
};

// The account's client of "/api/v1/cycles", over the one request path with the account's bearer
// token. Every id in a path goes through pathPart (nothing is sent for "", ".", ".." or one holding
// "/"). Any 2xx whose body holds what the call reads is read; a 2xx without it throws
// CycleApiException "cycle_malformed_response"; 400 to 499 throws CycleApiException with the
// backend's code and message; 5xx and lost requests throw the request path's BackendApiException.
// Without a token, BackendApiException "Not authenticated" and nothing is sent. Reads skip the
// rows that do not read, and fail like writes otherwise. Nothing is kept between calls.
class CycleService
{
public:
    CycleService(BackendJsonClient client, const Clock& clock);
    // The account's.
    static CycleService& of(AccountSession& session);

    [[nodiscard]] QCoro::Task<QList<Cycle>> getCycles(QString teamId) const;
    [[nodiscard]] QCoro::Task<Cycle> createCycle(QString teamId) const;
    // None: no answer came; the rename is kept in the account's write queue and goes out when the
    // backend answers again (only with kept writes set, else the lost request throws).
    [[nodiscard]] QCoro::Task<std::optional<Cycle>> updateCycle(QString cycleId, QString name) const;
    [[nodiscard]] QCoro::Task<CycleCloseResult> closeCycle(QString cycleId) const;
    [[nodiscard]] QCoro::Task<CycleProgressReport> getCycleProgress(QString cycleId) const;
    // None when the workspace has no settings ("data" null).
    [[nodiscard]] QCoro::Task<std::optional<CycleSettings>> getCycleSettings(QString teamId) const;
    [[nodiscard]] QCoro::Task<CycleSettings> updateCycleSettings(QString teamId, CycleSettingsUpdate values) const;
    [[nodiscard]] QCoro::Task<CycleAssignResult> addTasksToCycle(QString cycleId, QStringList taskIds) const;
    [[nodiscard]] QCoro::Task<CycleAssignResult> removeTaskFromCycle(QString cycleId, QString taskId) const;

    // How renames are kept when no answer comes (the account's write queue); unset: not kept.
    void setKeptWrites(KeptWriteSend send) { _keep = std::move(send); }

    // The body a settings save sends, keys in the backend's order.
    static Json settingsBody(const CycleSettingsUpdate& values);
    // What a call reads from an answer: the "data" value of a 2xx, else the failure it means.
    static Json dataOf(const BackendAnswer& answer);

private:
    [[nodiscard]] QCoro::Task<Json> call(BackendExchange exchange) const;

    BackendJsonClient _client;
    const Clock& _clock;
    KeptWriteSend _keep;
    AliveToken _alive;
};

// "Not authenticated": no signed-in session, nothing sent.
BackendApiException cycleNotAuthenticated();

} // namespace tolvik
