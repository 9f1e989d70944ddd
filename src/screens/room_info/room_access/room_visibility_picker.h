#pragma once

#include "models/chat/messages/chat_enums.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace tolvik {

class OptionPicker;
class Spinner;
class StateContainer;
struct PickerOption;

// The two choices for who sees the work made in a room, workspace first; the
// option ids are the wire values.
QList<PickerOption> roomVisibilityOptions(const QString& workspaceName);
// The name of the workspace `teamId` among the signed-in user's teams; "the
// workspace" when it is not among them or there is no id.
QString roomWorkspaceName(StateContainer& state, const std::optional<QString>& teamId);

// "Work made here": the current visibility in a picker (keyed
// "room-visibility-picker"), a spinner while busy, the note or the current
// option's description, and an error line. Picking the current option does
// nothing.
class RoomVisibilityPicker : public QWidget
{
public:
    struct Config
    {
        RoomVisibility value = RoomVisibility::private_;
        QString workspaceName;
        std::function<void(RoomVisibility)> onChanged;
        bool readOnly = false;
        bool busy = false;
        std::optional<QString> note; // replaces the description
        std::optional<QString> errorText;
    };

    explicit RoomVisibilityPicker(Config config, QWidget* parent = nullptr);

    void setConfig(Config config);
    const Config& config() const { return _config; }
    OptionPicker* picker() const { return _picker; }
    // The line under the picker: the note or the description.
    QString detailText() const;
    // Empty without an error.
    QString errorText() const;
    // As a pick from the menu.
    void choose(RoomVisibility value);

private:
    void render();

    Config _config;
    OptionPicker* _picker = nullptr;
    QHBoxLayout* _spinnerSlot = nullptr;
    Spinner* _spinner = nullptr;
    QLabel* _detail = nullptr;
    QLabel* _error = nullptr;
};

} // namespace tolvik
