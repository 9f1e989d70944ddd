#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class CyclePicker;
class StateContainer;

// Binds a CyclePicker to the window's cycles and runs its moves: out of the current cycle (one
// removal per task), then into the chosen one (one addition). A failed move puts the tasks already
// removed back into their cycle and shows "Failed to move to cycle". Either way the owner's
// refresh runs afterwards so what it shows matches the server; onMoved only after a whole move.
// Default refresh: each task's detail is read again. Lives as long as the picker.
class CyclePickerBinding final : public QObject
{
public:
    struct Hooks
    {
        // Called after a successful move with the new cycle (none: no cycle).
        std::function<void(std::optional<QString> cycleId)> onMoved;
        // Rereads what the owner shows of the tasks; default: each task's detail from the store.
        std::function<void(QStringList taskIds)> refresh;
        // Shows a failure; default: the nearest snack bar, 4 seconds.
        std::function<void(QString text)> report;
    };

    CyclePickerBinding(StateContainer& state, CyclePicker* picker, Hooks hooks = {});

    // The tasks the picker moves and the cycle they are in now (the editor's one task).
    void setTasks(QStringList taskIds, std::optional<QString> currentCycleId);
    void setMoveEnabled(bool enabled);
    bool isMoving() const { return _moving; }

    // The move a pick starts (none: no cycle); ends when the move and the refresh have.
    [[nodiscard]] QCoro::Task<void> move(std::optional<QString> chosen);

private:
    void refreshPicker();

    StateContainer* _state;
    QPointer<CyclePicker> _picker;
    Hooks _hooks;
    QStringList _taskIds;
    std::optional<QString> _current;
    bool _moving = false;
};

} // namespace tolvik
