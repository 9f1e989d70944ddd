#pragma once

#include "screens/chat/chat_detail_screen.h"

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// The page of "/chats" inside the main window layout: the room screen under
// a "Chats" header while no room is selected (the room screen's own header
// stands in while one is). It marks "chats" as the active feature.
class ChatsPage : public QWidget
{
public:
    explicit ChatsPage(StateContainer& state, ChatDetailEnv env = {}, QWidget* parent = nullptr);

    QString title() const { return _title; }
    ChatDetailScreen* room() const { return _room; }

private:
    void refreshHeader();

    StateContainer& _state;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    ChatDetailScreen* _room = nullptr;
    QString _title;
    std::optional<QString> _headerRoomId;
    bool _headerBuilt = false;
};

} // namespace tolvik
