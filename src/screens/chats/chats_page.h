#pragma once

#include "screens/chat/chat_detail_screen.h"

#include <QString>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// The page of "/chats" inside the main window layout: the room screen under
// a "Chats" header while it shows no room (the room screen's own header
// stands in while it shows one, also one kept after the selection went).
// It marks "chats" as the active feature.
class ChatsPage : public QWidget
{
public:
    explicit ChatsPage(StateContainer& state, ChatDetailEnv env = {}, QWidget* parent = nullptr);

    QString title() const { return _title; }
    ChatDetailScreen* room() const { return _room; }

    // The new-chat draft's node while the draft is shown in the primary pane; none otherwise.
    QWidget* draftNode() const { return _draftNode; }

    // Readies the room screen's first room at idle, at the height the screen takes with it
    // (this page's own header then goes).
    void prepareFirstRoom();

private:
    void refreshHeader();
    void buildHeader();
    void refreshDraft();
    void showHeaderIfNoRoom();

    StateContainer& _state;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    ChatDetailScreen* _room = nullptr;
    QString _title;
    std::optional<QString> _headerRoomId;
    bool _headerBuilt = false;
    // The header is built only when it shows: a room brings its own, and switching rooms builds none.
    bool _headerStale = true;
    QPointer<QWidget> _draftNode;
    QString _draftNodeId;
};

} // namespace tolvik
