// The room info panel's member section: the count, then a virtual list of member rows, each with
// its presence line and level control.
#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class KeyedList;
class StateContainer;
class ThemedLabel;

namespace room_info_detail {

// What one member row shows.
struct MemberRowValue
{
    ChatParticipant participant;
    bool withAssistant = false;
    bool own = false;
    bool canManage = false;
    bool removable = false;

    bool operator==(const MemberRowValue&) const = default;
};

// The member section's body. Only rows on screen have widgets; a member whose row value changed
// is the only one bound again.
class MembersBlock : public QWidget
{
public:
    MembersBlock(StateContainer& state, QString roomId, std::function<void(const ChatParticipant&)> onRemove);

    KeyedList* list() const { return _list; }
    void setMembers(int count, QList<MemberRowValue> values);

private:
    class Rows;

    QPointer<StateContainer> _state;
    QString _roomId;
    std::function<void(const ChatParticipant&)> _onRemove;
    ThemedLabel* _heading = nullptr;
    KeyedList* _list = nullptr;
    QList<MemberRowValue> _values;
    QHash<QString, qsizetype> _at;
};

} // namespace room_info_detail
} // namespace tolvik
