#pragma once

#include "models/connectors/github_identity.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class GitHubAppService;

struct GitHubIdentityState
{
    std::optional<GitHubIdentity> identity;
    bool saving = false;

    bool operator==(const GitHubIdentityState&) const = default;
};

// One user's GitHub username: the cached copy first, then the backend's; the
// start-up answer is dropped once a save has begun.
class GitHubIdentityNotifier final : public StateNotifier<GitHubIdentityState>
{
public:
    GitHubIdentityNotifier(QString userId, GitHubAppService& service);

    const QString& userId() const { return _userId; }
    // Normalises (blanks, one leading "@"); an empty text clears the username.
    // Fails "That is not a valid GitHub username." before sending anything,
    // else with the service's error.
    [[nodiscard]] QCoro::Task<void> save(QString typed);

private:
    [[nodiscard]] QCoro::Task<void> start();

    QString _userId;
    GitHubAppService& _service;
    bool _saveStarted = false;
};

// Keyed by the signed-in user's id; dropped when unwatched.
extern const FamilyProvider<GitHubIdentityNotifier, QString> githubIdentityProvider;

} // namespace tolvik
