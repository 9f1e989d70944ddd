#pragma once

#include "models/connectors/github_identity.h"
#include "models/connectors/github_installations.h"
#include "models/connectors/github_repositories.h"
#include "models/connectors/github_workflow_grants.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class DioClient;
class Preferences;
struct DioRequest;

// A failed GitHub request; the message is all a caller gets and is shown as
// plain text.
class GitHubRequestError : public std::runtime_error
{
public:
    explicit GitHubRequestError(const QString& message);
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The one client of the backend's GitHub endpoints and the keeper of their
// three local copies. Its own client (10 s to connect, 20 s to answer, no
// retry, no token refresh) sends the session's current token; signed out, a
// request fails "You are signed out." before anything is sent. Failures of
// the network come as GitHubRequestError; a malformed record passes through
// as RecordFormatError.
class GitHubAppService
{
public:
    static constexpr qint64 kConnectTimeoutMs = 10000;
    static constexpr qint64 kReceiveTimeoutMs = 20000;
    static constexpr int kRepositoryPageSize = 100;

    struct Deps
    {
        std::function<std::optional<QString>()> accessToken;    // the account's; none: nobody's
        std::function<std::optional<QString>()> signedInUserId; // the account's user; none: nobody
        Preferences* preferences = nullptr;                    // none: the process store
        std::shared_ptr<DioClient> client;                     // none: a fresh one with the limits above
    };

    GitHubAppService();
    explicit GitHubAppService(Deps deps);
    virtual ~GitHubAppService();
    GitHubAppService(const GitHubAppService&) = delete;
    GitHubAppService& operator=(const GitHubAppService&) = delete;

    [[nodiscard]] virtual QCoro::Task<GitHubIdentity> fetchIdentity();
    // None clears the username ({"login": null}).
    [[nodiscard]] virtual QCoro::Task<GitHubIdentity> setLogin(std::optional<QString> login);
    [[nodiscard]] virtual QCoro::Task<QString> installUrl(QString teamId);
    [[nodiscard]] virtual QCoro::Task<QString> linkUrl(QString teamId, QString account);
    [[nodiscard]] virtual QCoro::Task<GitHubInstallations> fetchInstallations(QString teamId);
    [[nodiscard]] virtual QCoro::Task<void> unlink(QString teamId, QString linkId);
    // "q" only for a non-empty search, "after" only with a cursor, "limit" 100.
    [[nodiscard]] virtual QCoro::Task<GitHubRepositoryPage> fetchRepositories(QString teamId, QString search,
                                                                              std::optional<QString> after = {});
    [[nodiscard]] virtual QCoro::Task<GitHubWorkflowGrants> fetchWorkflowGrants(QString teamId);
    // The stored grant, which may stand for one the workspace already has.
    [[nodiscard]] virtual QCoro::Task<GitHubWorkflowGrant> putWorkflowGrant(QString teamId, QString repo,
                                                                            QString workflow, bool unattended);
    [[nodiscard]] virtual QCoro::Task<void> deleteWorkflowGrant(QString teamId, QString grantId);

    // Cache reads never fail (none); writes never fail. The workspace copies
    // are per signed-in user: signed out there is no key.
    std::optional<GitHubIdentity> readIdentityCache(const QString& userId) const;
    void writeIdentityCache(const QString& userId, const GitHubIdentity& identity);
    std::optional<GitHubInstallations> readCache(const QString& teamId) const;
    void writeCache(const QString& teamId, const GitHubInstallations& installations);
    std::optional<GitHubWorkflowGrants> readGrantsCache(const QString& teamId) const;
    void writeGrantsCache(const QString& teamId, const GitHubWorkflowGrants& grants);

    // The message of a failed request: a refusal's "detail" (a non-text one
    // printed as compact JSON), else the client's own text, else
    // "Request failed".
    static QString failureMessage(const std::exception& error);

private:
    using Query = QList<QPair<QString, QString>>;

    [[nodiscard]] QCoro::Task<Json> call(QByteArray method, QString path, Query query = {},
                                         std::optional<Json> body = {});
    [[nodiscard]] QCoro::Task<QString> postForUrl(QString path, QString teamId, Json extra = Json::object());
    std::optional<QString> cacheKey(const QString& prefix, const QString& teamId) const;
    std::optional<Json> readJson(const std::optional<QString>& key) const;
    void writeJson(const std::optional<QString>& key, const Json& object);
    Preferences& preferences() const;

    Deps _deps;
};

} // namespace tolvik
