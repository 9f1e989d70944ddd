#pragma once

#include "widgets/rail/collapsed_primary_sidebar.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class FourPanelAssistantBar;
class FourPanelLayout;
class StateContainer;

// What the conversations screen reads of the chat state until that lands.
struct ChatsScreenInputs
{
    std::optional<QString> selectedRoomId;
    QString selectedRoomName;
    // The room view (the room screen slot); a placeholder when none.
    QWidget* roomView = nullptr;
    // "Close Chat": clears the selected room.
    std::function<void()> clearSelectedChat;
    // Binds the assistant bar over the layout; the shell's owner hands it in. None: no bar.
    std::function<FourPanelAssistantBar*(FourPanelLayout& layout, StateContainer& state)> bindAssistantBar;
};

// The screen of "/chats": the open room inside the main window layout, with
// the room's name as the title ("Chats" without one) and "Close Chat".
// After one frame it switches the navigation state to "chats" unless the
// router has left "/chats" meanwhile.
class ChatsScreen : public QWidget
{
public:
    ChatsScreen(ChatsScreenInputs inputs, PrimaryRailEnv env, QWidget* parent = nullptr);

    FourPanelLayout* layout4() const { return _layout; }
    QString title() const { return _title; }

private:
    FourPanelLayout* _layout = nullptr;
    QString _title;
};

} // namespace tolvik
