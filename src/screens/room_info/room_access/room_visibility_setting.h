#pragma once

#include "models/chat/messages/chat_enums.h"
#include "widgets/room_access/host_placed_row.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class RoomVisibilityPicker;
class StateContainer;

// Who sees the work made in a room, for the room's info panel. Nothing for an
// unknown or direct room; read-only for a thread and for non-administrators.
// Opening a private room to its workspace asks first when tasks or documents
// made earlier still follow the room.
class RoomVisibilitySetting : public HostPlacedRow
{
public:
    RoomVisibilitySetting(StateContainer& state, QString roomId, bool canManage, QWidget* parent = nullptr);
    ~RoomVisibilitySetting() override;

    // None while nothing is shown.
    RoomVisibilityPicker* picker() const { return _picker; }
    bool isBusy() const { return _busy; }
    std::optional<QString> errorText() const { return _error; }

    // As a pick of `next` in the picker; the current value does nothing.
    [[nodiscard]] QCoro::Task<void> change(RoomVisibility next);

private:
    struct Shown;
    std::optional<Shown> shown() const;
    bool mayChange(const Shown& shown) const;
    void render() override;
    [[nodiscard]] QCoro::Task<bool> apply(RoomVisibility next, RoomVisibility old, QString workspaceName,
                                          bool openEarlierWork, bool offerRetry);
    // Built outside the coroutines that use them.
    static std::function<QCoro::Task<bool>(bool)> confirmStep(QPointer<RoomVisibilitySetting> self,
                                                              RoomVisibility next, RoomVisibility old,
                                                              const QString& workspaceName);
    static std::function<void()> retryStep(QPointer<RoomVisibilitySetting> self, RoomVisibility next,
                                           RoomVisibility old, const QString& workspaceName, bool openEarlierWork);

    QPointer<StateContainer> _state;
    QString _roomId;
    bool _canManage;
    bool _busy = false;
    std::optional<QString> _error;
    QVBoxLayout* _column = nullptr;
    RoomVisibilityPicker* _picker = nullptr;
    QMetaObject::Connection _workWatch;
    QMetaObject::Connection _nameWatch;
    std::optional<QString> _watchedTeam;
};

} // namespace tolvik
