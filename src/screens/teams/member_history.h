#pragma once

#include "models/teams/team_member.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class PanelRoute;
class SettingsSwitchRow;
class StateContainer;
struct QuietConfirmActions;

// "Sees history from " and the local "yMMMd" date; none without a start.
std::optional<QString> historyStartLabel(const std::optional<Instant>& start);

// Asks whether to share a member's whole workspace history. The panel stays
// until "Cancel" or the share's answer (a tap outside does not close it);
// completes with the error text to show, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> confirmShareFullHistory(QWidget* context, StateContainer& state,
                                                                          TeamMember member, QString teamId);

// The body and actions of that panel; the panel's route closes with the
// share's error text (a QString) or with no value.
class ShareFullHistoryPanel : public QWidget
{
public:
    ShareFullHistoryPanel(StateContainer& state, TeamMember member, QString teamId, PanelRoute* route,
                          QWidget* parent = nullptr);
    ~ShareFullHistoryPanel() override;

    static QString titleFor(const TeamMember& member);
    QWidget* cancelButton() const;
    QWidget* confirmButton() const;
    bool isBusy() const { return _busy; }

    [[nodiscard]] QCoro::Task<void> confirm();

private:
    StateContainer* _state;
    TeamMember _member;
    QString _teamId;
    QPointer<PanelRoute> _route;
    std::unique_ptr<QuietConfirmActions> _actions;
    QObject* _keepAlive;
    bool _busy = false;
};

// The switch row with which invitation and membership screens choose whether
// newcomers see earlier history: title with the "ALPHA" tag, subtitle, value.
// Without a change action it is disabled.
class ShareWorkspaceHistorySwitch : public QWidget
{
    Q_OBJECT

public:
    ShareWorkspaceHistorySwitch(QString title, QString subtitle, bool value,
                                std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    SettingsSwitchRow* row() const { return _row; }

private:
    SettingsSwitchRow* _row;
};

} // namespace tolvik
