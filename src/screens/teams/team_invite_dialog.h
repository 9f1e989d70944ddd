#pragma once

#include "providers/state/state_notifier.h"
#include "providers/teams/invite_follow.h"
#include "providers/state/team_load_state.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class PanelRoute;
class StateContainer;
class ThemedLabel;

using InvitesListHolder = StateNotifier<TeamLoadState<QList<Json>>>;

struct TeamInviteDialogDeps
{
    InviteAnswers answers;                // required (windowInviteAnswers: the window's account's)
    InvitesListHolder* invites = nullptr; // none: myInvitesProvider
};

// One invitation the signed-in user received, taken from my invites as they
// stand: loading, a failed load, gone from the list, or the invite with
// "Decline" and "Accept". Accepting switches to the answer's team (else the
// notification's); a tap outside closes it.
class TeamInviteDialog : public QWidget
{
public:
    static constexpr int kMaxWidth = 380;

    TeamInviteDialog(StateContainer& state, QString inviteId, std::optional<QString> teamId, PanelRoute* route,
                     TeamInviteDialogDeps deps, QWidget* parent = nullptr);
    ~TeamInviteDialog() override;

    // Shows the dialog over `context`'s window; completes when it closes.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, StateContainer& state, QString inviteId,
                                                std::optional<QString> teamId = std::nullopt);

    bool isBusy() const { return _busy; }
    QString errorText() const { return _error; }
    AppButton* acceptButton() const;
    AppButton* declineButton() const;

    [[nodiscard]] QCoro::Task<void> accept();
    [[nodiscard]] QCoro::Task<void> decline();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void showErrorBody(const QString& message);
    void showInviteBody(const Json& invite);
    void clearBody();
    void setBusy(bool busy);
    void setError(const QString& error);
    void close();

    StateContainer* _state;
    QString _inviteId;
    std::optional<QString> _teamId;
    QPointer<PanelRoute> _route;
    InviteAnswers _answers;
    InvitesListHolder* _invites;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
    QPointer<AppButton> _accept;
    QPointer<AppButton> _decline;
    QPointer<ThemedLabel> _errorLabel;
    QString _error;
    bool _busy = false;
};

} // namespace tolvik
