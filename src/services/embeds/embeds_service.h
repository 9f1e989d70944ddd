#pragma once

#include "services/backend/backend_json_client.h"
#include "models/embeds/embed_answers.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

class AccountSession;
class EmbedChanges;
class Preferences;

// The only client of the backend's embed endpoints, with the last known
// embeds, usage and instructions of each user kept in the preferences store.
// Holds no state besides its client: ordering is the callers' concern.
class EmbedsService
{
public:
    EmbedsService(BackendJsonClient client, Preferences& preferences);

    // The session's service, speaking as its account.
    static EmbedsService& of(AccountSession& session);

    // Every operation throws the client's BackendApiException (a malformed
    // answer as one too); an embed id that is not one path segment is refused
    // with 404 "not_found" before anything is sent.
    [[nodiscard]] QCoro::Task<QList<Embed>> list(QString teamId) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> create(QString name, QString teamId) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> update(QString embedId, EmbedChanges changes, bool dryRun = false) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> archive(QString embedId) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> setAvatar(QString embedId, QByteArray bytes, QString fileName) const;
    [[nodiscard]] QCoro::Task<EmbedInstructions> instructions(QString embedId) const;
    [[nodiscard]] QCoro::Task<EmbedInstructions> setInstructions(QString embedId, QString content,
                                                                 std::optional<QString> baseSha256) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> revokeSessions(QString embedId) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> rotateSecret(QString embedId, bool immediately) const;
    // The secret goes to the caller only: never cached, never logged.
    [[nodiscard]] QCoro::Task<EmbedSecret> revealSecret(QString embedId) const;
    [[nodiscard]] QCoro::Task<EmbedWrite> revokePreviousSecret(QString embedId, qint64 secretVersion) const;
    [[nodiscard]] QCoro::Task<EmbedUsage> usage(QString embedId) const;
    // 25 a page; the first page without a cursor.
    [[nodiscard]] QCoro::Task<EmbedEndUsersPage> endUsers(QString embedId,
                                                          std::optional<QString> cursor = std::nullopt) const;
    [[nodiscard]] QCoro::Task<QList<EmbedLink>> links() const;
    [[nodiscard]] QCoro::Task<void> unlink(QString embedId) const;

    static constexpr int kEndUsersPageSize = 25;

    static QString cacheKey(const QString& userId, const QString& teamId);
    static QString usageCacheKey(const QString& userId, const QString& embedId);
    static QString instructionsCacheKey(const QString& userId, const QString& embedId);

    // None when nothing is stored, the text is not JSON or the value has the wrong shape.
    std::optional<QList<Embed>> readCache(const QString& userId, const QString& teamId) const;
    std::optional<EmbedUsage> readUsageCache(const QString& userId, const QString& embedId) const;
    std::optional<EmbedInstructions> readInstructionsCache(const QString& userId, const QString& embedId) const;
    // Never fail: a failure is only logged.
    void writeCache(const QString& userId, const QString& teamId, const QList<Embed>& embeds) const;
    void writeUsageCache(const QString& userId, const QString& embedId, const EmbedUsage& usage) const;
    void writeInstructionsCache(const QString& userId, const QString& embedId,
                                const EmbedInstructions& instructions) const;

private:
    std::optional<Json> readJson(const QString& key) const;
    void writeJson(const QString& key, const Json& value) const;

    BackendJsonClient _client;
    Preferences& _preferences;
};

// A write refused while the embed's seats are being set up (503 "seating_unavailable").
bool isSeatingPending(const std::exception_ptr& error);

} // namespace tolvik
