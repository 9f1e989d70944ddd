#pragma once


#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

// The messages picked in one room screen. Selection mode is on exactly while
// something is selected, except after "select all" over only deleted rows
// (on, with nothing). The anchor is the message whose long press began it.
class RoomSelection : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isOn() const { return _on; }
    // In the order they were picked.
    const QStringList& ids() const { return _ids; }
    QSet<QString> idSet() const { return QSet<QString>(_ids.cbegin(), _ids.cend()); }
    int count() const { return int(_ids.size()); }
    bool contains(const QString& id) const { return _ids.contains(id); }
    const std::optional<QString>& anchor() const { return _anchor; }

    // Turns selection on with only this message, and makes it the anchor.
    void longPress(const ChatMessage& message);
    // Adds or removes the message; the anchor stays.
    void toggle(const ChatMessage& message);
    // Every message that is not deleted; nothing for an empty list.
    void selectAll(const QList<ChatMessage>& messages);
    // Off, nothing selected, no anchor; nothing at all when already so.
    void clear();
    // The anchor's row let go: forget the anchor, then clear.
    void dismissAnchor();

    // The loaded messages that are selected, in the loaded order.
    QList<ChatMessage> inOrder(const QList<ChatMessage>& loaded) const;

Q_SIGNALS:
    void changed();

private:
    bool _on = false;
    QStringList _ids;
    std::optional<QString> _anchor;
};

} // namespace tolvik
