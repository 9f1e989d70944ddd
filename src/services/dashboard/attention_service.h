#pragma once

#include "models/dashboard/attention_answers.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/alive_token.h"
#include "utils/async/drain_loop.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

class AccountSession;
class UserKeyValueCache;

// The backend's attention endpoints and the local copy of the "Needs you" list. Every id placed
// in a path goes through pathPart: one that is not one clean segment fails with 404 "not_found"
// before anything is sent. Request failures are the client's BackendApiException.
class AttentionService
{
public:
    static constexpr int kPageSize = 100;

    // `client` is rooted at "/api/v1"; `cache` is the account's (none: nothing is kept).
    explicit AttentionService(BackendJsonClient client, UserKeyValueCache* cache = nullptr);
    ~AttentionService();
    AttentionService(const AttentionService&) = delete;
    AttentionService& operator=(const AttentionService&) = delete;

    static AttentionService& of(AccountSession& session);
    static QString cacheKey(const QString& userId) { return QStringLiteral("attention_v1_") + userId; }
    // Always the five keys, in this order, null where the caller has no value.
    static Json answerBody(AnswerId answer, const std::optional<QString>& actorId, const std::optional<QString>& text,
                           const std::optional<Instant>& until, const std::optional<QString>& teamId);

    // The first page without a cursor.
    [[nodiscard]] QCoro::Task<AttentionPage> list(std::optional<QString> cursor = std::nullopt) const;
    [[nodiscard]] QCoro::Task<void> dismiss(QString itemId) const;
    [[nodiscard]] QCoro::Task<void> restore(QString itemId) const;
    [[nodiscard]] QCoro::Task<AnswerResult> answer(QString itemId, AnswerId answer, std::optional<QString> actorId,
                                                   std::optional<QString> teamId, std::optional<QString> text,
                                                   std::optional<Instant> until) const;
    [[nodiscard]] QCoro::Task<void> undoAnswer(QString answerId) const;

    // None when nothing is kept or it cannot be read; never throws.
    [[nodiscard]] QCoro::Task<std::optional<AttentionPage>> readCache(QString userId);
    // Keeps the page as the user's copy. Writes are coalesced per user: while one is stored the
    // latest page waiting replaces any older one. Encoding runs off the UI thread; a failure is
    // logged only. Callers do not wait.
    void writeCache(QString userId, AttentionPage page);
    // Ends once every page handed to writeCache so far is stored (or its write failed).
    [[nodiscard]] QCoro::Task<void> cacheWritesSettled();

private:
    QCoro::Task<void> storeWaitingPages(quint64 loop);

    BackendJsonClient _client;
    UserKeyValueCache* _cache;
    QList<std::pair<QString, AttentionPage>> _waiting; // per user, the latest page not yet stored
    DrainLoop _writes;
    AliveToken _alive;
};

} // namespace tolvik
