#pragma once

#include "providers/teams/invite_link_answers.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;

// What an invite card offers, first match: expired, already answered, sign in
// first, accept or decline, or the banner of an invite for someone else.
enum class InviteCardOffer { expired, responded, signIn, answer, wrongAccount };

bool inviteIsExpired(const Json& invite);
bool inviteAlreadyResponded(const Json& invite);
// "addressed_to_viewer" when the record says; else an invite without an
// address is for anyone, else the viewer's e-mail must match (any case).
bool inviteAddressedToViewer(const Json& invite, const std::optional<InviteViewer>& viewer);
InviteCardOffer inviteCardOffer(const Json& invite, const std::optional<InviteViewer>& viewer);
// "This invite is for <address>. You're signed in as <address>."
QString inviteWrongAccountText(const Json& invite, const std::optional<InviteViewer>& viewer);
// "/auth?redirect=" and the encoded invite route of the token.
QString inviteSignInLocation(const QString& token);

struct InviteLinkDeps
{
    // None: the window's account's; signed out, teams of their own that send no token.
    std::shared_ptr<InviteLinkAnswers> answers;
    // None: TeamService::resolveInviteToken.
    std::function<QCoro::Task<std::optional<Json>>(QString)> resolve;
    // None: the sign-in client's current session.
    std::function<std::optional<InviteViewer>()> viewer;
    // None: the sign-in client's sign-out.
    std::function<QCoro::Task<void>()> signOut;
};

// The page behind an invite link ("/invite/:token"), also for someone who is
// not signed in: resolves the token once, then shows whose invitation it is
// and lets the right person accept or decline it.
class InviteDeepLinkScreen : public QWidget
{
    Q_OBJECT

public:
    InviteDeepLinkScreen(StateContainer& state, QString token, std::function<void(const QString&)> navigate,
                         InviteLinkDeps deps = {}, QWidget* parent = nullptr);
    ~InviteDeepLinkScreen() override;

    bool isLoading() const { return _loading; }
    bool isBusy() const { return _busy; }
    const std::optional<Json>& invite() const { return _invite; }
    QString errorText() const { return _error; }

    [[nodiscard]] QCoro::Task<void> resolve();
    [[nodiscard]] QCoro::Task<void> accept();
    [[nodiscard]] QCoro::Task<void> decline();
    void signIn();
    [[nodiscard]] QCoro::Task<void> signInWithDifferentAccount();

private:
    std::optional<InviteViewer> viewer() const;
    // The invite's id, busy from now on; none without an invite or while busy.
    std::optional<QString> startAnswer();
    void rebuild();
    QWidget* buildCard();
    void setBusy(bool busy);

    StateContainer* _state;
    QString _token;
    std::function<void(const QString&)> _navigate;
    InviteLinkDeps _deps;
    std::shared_ptr<InviteLinkAnswers> _answers;
    bool _loading = true;
    std::optional<Json> _invite;
    QString _error;
    bool _busy = false;
    QVBoxLayout* _page;
    QHBoxLayout* _row = nullptr;
    QWidget* _content = nullptr;
    QPointer<AppButton> _accept;
    QPointer<AppButton> _decline;
};

} // namespace tolvik
