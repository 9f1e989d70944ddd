#pragma once

#include "providers/computers/room_computer.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class Watch;
template <typename T>
class ComputedNotifier;

// What the computer row shows for a room's computer state.
struct RoomComputerRow
{
    // retry starts the terminal again after a busy refusal; reload reads the computer again.
    enum class Control { terminal, preview, retry, reload };
    enum class Case { settingUp, computer, busy, failed };
    Case shownCase = Case::computer;
    QString title;
    std::optional<QString> subtitle;
    QList<Control> controls;
    bool checklist = false;    // the setup checklist stands in for the controls
    QString checklistStep;     // the current step's label when the progress names none
    bool operator==(const RoomComputerRow&) const = default;
};
RoomComputerRow roomComputerRow(const RoomComputerState& state);

struct RoomComputerSectionHooks
{
    // Shows a transient message; none: the window's snack-bar host.
    std::function<void(const QString& text, bool connectGitHub)> say;
    // Goes to a location; none: the router above.
    std::function<void(const QString& location)> go;
    // Opens a web address; none: the desktop's, http and https only.
    std::function<bool(const QString& url)> openWeb;
};

// The room's cloud computer in its linked work: whether it exists, is setting up, is ready or
// every computer is busy, with "Open terminal", "Open preview" and "Retry".
class RoomComputerSection : public QWidget
{
public:
    RoomComputerSection(StateContainer& state, QString roomId, RoomComputerSectionHooks hooks = {},
                        QWidget* parent = nullptr);
    // One still state (galleries): nothing is watched and the controls do nothing.
    RoomComputerSection(StateContainer& state, QString roomId, RoomComputerState shown, QWidget* parent = nullptr);
    ~RoomComputerSection() override;

    // Signed in, and the rooms store holds the room with a team and not an embed room.
    static bool shows(Watch& w, const QString& roomId);

    const RoomComputerRow& row() const { return _row; }
    void openTerminal();
    void openPreview();

private:
    void render();
    void say(const QString& text, bool connectGitHub = false);
    [[nodiscard]] static QCoro::Task<void> openTerminalTask(QPointer<RoomComputerSection> self);
    [[nodiscard]] static QCoro::Task<void> openPreviewTask(QPointer<RoomComputerSection> self, QString computerId);

    QPointer<StateContainer> _state;
    QString _roomId;
    RoomComputerSectionHooks _hooks;
    std::unique_ptr<ComputedNotifier<RoomComputerState>> _watch;
    QMetaObject::Connection _listener;
    std::optional<RoomComputerState> _still;
    RoomComputerRow _row;
    QWidget* _content = nullptr;
};

} // namespace tolvik
