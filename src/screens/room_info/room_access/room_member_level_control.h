#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QVBoxLayout;

namespace tolvik {

class AccessLevelMenu;
class StateContainer;

// The level pill of one room participant ("Can read", "Member", "Admin") with
// its menu and, when given, removal. One level write at a time; a refused
// level offers "Retry" in a snack bar.
class RoomMemberLevelControl : public QWidget
{
public:
    struct Config
    {
        QString roomId; // a room or a thread
        ChatParticipant participant;
        bool canManage = false;
        std::function<void()> onRemove;
        QString removeLabel;
    };

    RoomMemberLevelControl(StateContainer& state, Config config, QWidget* parent = nullptr);

    void setParticipant(ChatParticipant participant);
    bool isBusy() const { return _busy; }
    AccessLevelMenu* menu() const { return _menu; }

    // Ignored while busy or when the participant already has that level.
    [[nodiscard]] QCoro::Task<void> choose(QString wire);

private:
    void render();
    // A snack bar that stays until dismissed, with "Retry".
    void showRefusal(const QString& wire, const QString& name, const std::exception_ptr& failure);

    QPointer<StateContainer> _state;
    Config _config;
    bool _busy = false;
    QVBoxLayout* _outer = nullptr;
    AccessLevelMenu* _menu = nullptr;
};

} // namespace tolvik
