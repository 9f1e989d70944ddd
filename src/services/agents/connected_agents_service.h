#pragma once

#include "models/agents/connected_agent.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class DioService;
class Preferences;
struct DioRequest;

// The client of "/api/v1/connected-agents" and the keeper of each user's
// local copy of the list. Network failures reach the caller unchanged (the
// shared client's DioException, RecordFormatError for a reply of the wrong
// shape, or the 404 "not_found" BackendApiException of an id that cannot be
// a path segment, before anything is sent). An issued key is handed back and
// never stored here.
class ConnectedAgentsService
{
public:
    // `dio`: the account's signed client (none: nobody's, whose calls go without a token);
    // `prefs` none: the process preferences.
    ConnectedAgentsService(std::shared_ptr<DioService> dio, Preferences* prefs);
    virtual ~ConnectedAgentsService() = default;
    ConnectedAgentsService(const ConnectedAgentsService&) = delete;
    ConnectedAgentsService& operator=(const ConnectedAgentsService&) = delete;

    [[nodiscard]] virtual QCoro::Task<QList<ConnectedAgent>> list();
    [[nodiscard]] virtual QCoro::Task<IssuedAgentKey> createAgent(QString name, QStringList scopes);
    // The name may be empty.
    [[nodiscard]] virtual QCoro::Task<IssuedAgentKey> createKey(QString actorId, QString name, QStringList scopes);
    [[nodiscard]] virtual QCoro::Task<void> revokeCredential(QString credentialId);
    [[nodiscard]] virtual QCoro::Task<void> disconnect(QString actorId);

    // "connected_agents_v1_<user>".
    static QString cacheKey(const QString& userId);
    // None when nothing usable is stored.
    virtual std::optional<QList<ConnectedAgent>> readCache(const QString& userId) const;
    // A failure is ignored.
    virtual void writeCache(const QString& userId, const QList<ConnectedAgent>& agents);

private:
    DioRequest request(const QByteArray& method, const QString& url) const;
    [[nodiscard]] QCoro::Task<QByteArray> send(DioRequest request);
    [[nodiscard]] QCoro::Task<IssuedAgentKey> issue(QString url, QString name, QStringList scopes);
    DioService& dio() const;
    Preferences& prefs() const;

    // Kept alive while a call is in flight; its tokens are the account's that made the service.
    std::shared_ptr<DioService> _dio;
    Preferences* _prefs;
};

} // namespace tolvik
