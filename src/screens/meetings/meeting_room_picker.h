#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/user/user.h"
#include "widgets/common/keyed_list.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class StateContainer;
class ThemedLabel;

// Rooms' display names for one viewer, each resolved at most once.
class MeetingRoomNames
{
public:
    explicit MeetingRoomNames(StateContainer& state);
    QString nameOf(const ChatRoom& room);

private:
    StateContainer& _state;
    std::optional<QString> _viewer;
    QHash<QString, User> _users;
    QHash<QString, QString> _names;
};

// The field that picks the conversation a meeting or recording is posted to, or none: a label, a
// trigger with the chosen room's name and a menu with a search box, the none row and the rooms on
// offer. Only the search text is its own (kept across openings); the caller holds the choice.
class MeetingRoomPicker : public QWidget
{
    Q_OBJECT

public:
    // Without a workspace the rooms a meeting may go to; with one, those a recording may be filed in.
    MeetingRoomPicker(StateContainer& state, QString label, QString noneText,
                      std::optional<QString> workspaceId = std::nullopt, QWidget* parent = nullptr);
    ~MeetingRoomPicker() override;

    void setChosenRoomId(std::optional<QString> roomId);
    const std::optional<QString>& chosenRoomId() const { return _chosen; }

    QString triggerText() const;
    QString searchText() const { return _search; }
    void setSearchText(const QString& text);
    // The rooms offered for the search text: id and display name, most recent message first.
    const QList<QPair<QString, QString>>& options() const { return _options; }
    // Whether the none row, or the row of `roomId`, is marked chosen.
    bool noneMarked() const;
    bool optionMarked(const QString& roomId) const;
    AnchoredMenu* menu() const { return _menu; }
    KeyedList* list() const { return _list; }
    // As a tap on a row: the none row is an empty id.
    void pick(const std::optional<QString>& roomId);

Q_SIGNALS:
    void changed(const std::optional<QString>& roomId);

private:
    class Rows;
    void rebuild();

    StateContainer& _state;
    QString _label;
    QString _noneText;
    std::optional<QString> _workspaceId;
    std::optional<QString> _chosen;
    QString _search;
    QList<QPair<QString, QString>> _options;
    AnchoredMenu* _menu = nullptr;
    ThemedLabel* _trigger = nullptr;
    QPointer<KeyedList> _list;
    std::unique_ptr<MeetingRoomNames> _names;
};

} // namespace tolvik
