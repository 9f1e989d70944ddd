#pragma once

#include "widgets/room_access/host_placed_row.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppSwitch;
class StateContainer;

// "Show in Updates for everyone": the room's default list section as a switch
// for its administrators. Shown only with the Updates section on and while
// the room is listed; the value always comes from the room list.
class RoomUpdatesDefaultSwitch : public HostPlacedRow
{
public:
    RoomUpdatesDefaultSwitch(StateContainer& state, QString roomId, QWidget* parent = nullptr);
    ~RoomUpdatesDefaultSwitch() override;

    // None while nothing is shown.
    AppSwitch* toggle() const { return _switch; }
    bool isBusy() const { return _busy; }
    bool isOn() const;

    // As a flip of the switch to `on`.
    [[nodiscard]] QCoro::Task<void> change(bool on);

private:
    void render() override;

    QPointer<StateContainer> _state;
    QString _roomId;
    bool _busy = false;
    QVBoxLayout* _column = nullptr;
    AppSwitch* _switch = nullptr;
};

} // namespace tolvik
