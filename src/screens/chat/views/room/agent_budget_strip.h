#pragma once

#include "models/notifications/notification_target.h"
#include "utils/time/clock.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class ComposerNotice;
class StateContainer;

// The room's latest AI budget notice above its composer; empty without one.
// "Raise limit" leads a viewer who may raise the workspace's limit to it.
class AgentBudgetStrip : public QWidget
{
public:
    using TargetOpener = std::function<void(const NotificationTarget&)>;

    // No opener: pops the root page stack to its first page and opens the target.
    AgentBudgetStrip(StateContainer& state, QString roomId, QWidget* parent = nullptr, TargetOpener opener = {});
    ~AgentBudgetStrip() override;

    void setRoomId(const QString& roomId);
    QString roomId() const { return _roomId; }
    // Null while nothing is shown.
    ComposerNotice* notice() const;

private:
    void draw();
    void raiseLimit(const QString& workspaceId);

    StateContainer& _state;
    QString _roomId;
    TargetOpener _opener;
    ComposerNotice* _notice = nullptr;
    // The workspace whose limit the notice's action raises; none: no action.
    std::optional<QString> _raiseFor;
    // Redraws when a personal notice expires.
    TimerHandle _expiry;
};

} // namespace tolvik
