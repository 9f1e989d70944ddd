#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppInput;
class KeyedList;

// A searchable list of chats: a search field, an optional leading row, one
// tile per room whose display name contains the query, and an empty text when
// none is listed. Only the search text is its own; rows are built lazily.
class ChatRoomPickerList : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QList<ChatRoom> rooms;
        // Given: every tile shows a PickMark with this answer.
        std::function<bool(const QString& roomId)> isPicked;
        // Shown before the rooms; taken over.
        QWidget* leadingRow = nullptr;
        // Replaces the default second line (the last message).
        std::function<std::optional<QString>(const ChatRoom&)> subtitleOf;
        QString emptyText;
        bool enabled = true;
    };

    // The rooms show under the names their binder gives (setNames).
    explicit ChatRoomPickerList(Options options, QWidget* parent = nullptr);
    ~ChatRoomPickerList() override;

    // New rooms or picks from the caller; the search text stays.
    void setRooms(QList<ChatRoom> rooms);
    const QList<ChatRoom>& rooms() const { return _options.rooms; }
    // The name each room is shown and searched under, by room id.
    void setNames(QHash<QString, QString> namesById);
    void refreshPicks();
    void setSearchText(const QString& text);
    QString searchText() const { return _search; }

    AppInput* searchField() const { return _field; }
    KeyedList* list() const { return _list; }
    // The room ids listed now, in order.
    QStringList listedRoomIds() const;
    // The list's keys: "leading", the listed room ids, then "closing".
    QStringList listKeys() const;
    // The closing item's text (the empty text when nothing is listed, else empty).
    QString closingText() const;

Q_SIGNALS:
    // A room's tile was tapped.
    void roomSelected(const ChatRoom& room);
    // setRooms gave new rooms: their names are wanted.
    void roomsChanged();

private:
    class Rows;
    struct Entry
    {
        ChatRoom room;
        QString name;
    };
    void rebuild();

    Options _options;
    QHash<QString, QString> _names;
    QString _search;
    QList<Entry> _entries;
    AppInput* _field;
    KeyedList* _list;
};

} // namespace tolvik
