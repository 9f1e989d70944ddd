#pragma once

#include "models/chat/rooms/chat_room.h"

#include <qcoro/qcorotask.h>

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

// Asks before a private thread opens to everyone in its parent room: only a
// viewer who is the one person in it (agents aside) may. The roster is
// refreshed when the panel opens, so the answer is about who is there now.
class OpenThreadToParentPanel : public QWidget
{
    Q_OBJECT

public:
    OpenThreadToParentPanel(StateContainer& state, ChatRoom thread, std::function<QCoro::Task<void>()> onOpenToParent,
                            PanelRoute* route, QWidget* parent = nullptr);
    ~OpenThreadToParentPanel() override;

    bool isBusy() const { return _busy; }
    bool rosterChecked() const { return _rosterChecked; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* openButton() const { return _open; }
    QString parentTitle() const;
    // The sentence under "Only the people in this thread can see it."
    QString verdictText() const;
    // Yes, no or not known from the thread's roster.
    std::optional<bool> soleHuman() const;

    // Opens the thread through the given action, then closes the panel.
    [[nodiscard]] QCoro::Task<void> open();

private:
    [[nodiscard]] QCoro::Task<void> refreshRoster();
    void render();

    QPointer<StateContainer> _state;
    ChatRoom _thread;
    std::function<QCoro::Task<void>()> _onOpenToParent;
    QPointer<PanelRoute> _route;
    bool _busy = false;
    bool _rosterChecked = false;
    QVBoxLayout* _verdictBox = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _open = nullptr;
    // The buttons sit in the panel's action row; these tell whether they still exist.
    QPointer<QWidget> _cancelAlive;
    QPointer<QWidget> _openAlive;
};

// Shows the panel over `context` and completes when it closes.
[[nodiscard]] QCoro::Task<void> showOpenThreadToParentPanel(QWidget* context, StateContainer& state, ChatRoom thread,
                                                            std::function<QCoro::Task<void>()> onOpenToParent);

} // namespace tolvik
