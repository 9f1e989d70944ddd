#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class TeamCacheHelper;
class TeamService;

// Who opened the link, as the sign-in client knows it.
struct InviteViewer
{
    QString userId;
    std::optional<QString> email;
};

// Whether an invite in this status still waits for an answer.
bool inviteStatusPending(const QString& status);

// The calls behind an invite link's page. Signed in they go through the window's
// account's teams; signed out through teams of its own that send no token, so someone
// not signed in still sees whose invitation it is.
class InviteLinkAnswers
{
public:
    // `teams`: the team service to speak through; none: as above.
    explicit InviteLinkAnswers(StateContainer& state, TeamService* teams = nullptr);
    ~InviteLinkAnswers();
    InviteLinkAnswers(const InviteLinkAnswers&) = delete;
    InviteLinkAnswers& operator=(const InviteLinkAnswers&) = delete;

    // The invite's record; none for an unknown or cancelled link.
    [[nodiscard]] QCoro::Task<std::optional<Json>> resolve(QString token);
    // The backend's result: "success", else "wrongAccount" or "error".
    [[nodiscard]] QCoro::Task<Json> accept(QString inviteId);
    // Whether it was declined; a decline reloads the viewer's invites.
    [[nodiscard]] QCoro::Task<bool> decline(QString inviteId);

    std::optional<InviteViewer> viewer() const;
    [[nodiscard]] QCoro::Task<void> signOut();

private:
    QPointer<StateContainer> _state;
    std::unique_ptr<TeamCacheHelper> _signedOutCache;
    std::unique_ptr<TeamService> _signedOutTeams;
    TeamService* _teams;
};

} // namespace tolvik
