#pragma once

#include "models/user/user.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace tolvik {

// Who is signed in, as the user endpoints need it.
struct SignedInUser
{
    QString id;
    QString email; // empty when the session has none
};
// Nothing when nobody is signed in (or the session cannot be read).
using SignedInUserSource = std::function<std::optional<SignedInUser>()>;

// The client of the backend's user endpoints: own profile, identities of other
// accounts, roster search, skills, avatar upload, address links. Refusals
// arrive as BackendApiException; answers of the wrong shape as JsonFormatError
// or UserFormatError.
class UserService
{
public:
    static constexpr int kIdentityChunk = 500;

    // `signedIn`: whose profile the own-profile calls read; empty answers nobody.
    UserService(BackendJsonClient client, SignedInUserSource signedIn);

    // The session's user (none when signed out).
    std::optional<SignedInUser> signedInUser() const;

    // A backend user row: as User::fromJson, but the name comes from
    // "display_name", else "username" (never the e-mail), and no times are read.
    static User userFromRow(const Json& row);

    // The own profile for the signed-in id, else an identities look-up; none on any error.
    [[nodiscard]] QCoro::Task<std::optional<User>> getUserById(QString id);
    // Ids without repeats, in chunks of 500, one request after the other.
    [[nodiscard]] QCoro::Task<std::map<QString, User>> getUsersByIds(QStringList ids);
    // Workspace matches first, then (for an e-mail) people outside it, marked "outside".
    [[nodiscard]] QCoro::Task<QList<User>> searchWorkspaceRoster(QString query, std::optional<QString> teamId,
                                                                 bool forConversation = false);
    // PUT the fields, then the fresh own profile; none on any error.
    [[nodiscard]] QCoro::Task<std::optional<User>> updateUser(Json fields);
    // The new avatar address.
    [[nodiscard]] QCoro::Task<QString> uploadAvatar(QString filePath);
    [[nodiscard]] QCoro::Task<bool> setUserSkills(QString userId, QStringList skills);
    [[nodiscard]] QCoro::Task<bool> updateSkills(QStringList skills);
    [[nodiscard]] QCoro::Task<QStringList> getMySkills();
    [[nodiscard]] QCoro::Task<void> linkAddress(QString address, QString memberId);
    [[nodiscard]] QCoro::Task<void> unlinkAddress(QString address);

private:
    [[nodiscard]] QCoro::Task<User> ownProfile();
    [[nodiscard]]
    QCoro::Task<QList<Json>> rosterRows(QString query, std::optional<QString> teamId, bool forConversation);

    BackendJsonClient _client;
    SignedInUserSource _signedIn;
    // Dies with the service: a call answered after the session ended goes no further.
    AliveToken _alive;
};

} // namespace tolvik
