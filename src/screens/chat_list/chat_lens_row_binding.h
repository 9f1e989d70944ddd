#pragma once

#include <QObject>
#include <QPointer>

namespace tolvik {

class ChatListLensRow;
class StateContainer;

// Keeps a lens row's lenses and counts to the window's gates, rooms, archived
// rooms, meetings and missed calls. Lives as a child of its row.
class ChatLensRowBinding : public QObject
{
public:
    ChatLensRowBinding(StateContainer& state, ChatListLensRow& row);

    // Counts again: a meeting's banner stops showing with time, not with a change of state.
    void recount();

private:
    QPointer<StateContainer> _state;
    ChatListLensRow& _row;
    bool _queued = false;
};

} // namespace tolvik
