#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QPaintEvent;

namespace tolvik {

// The control at the end of a room's row that shows or hides its threads:
// the threads' unread pip ("@" alone for a mention), then a chevron.
class ChatListThreadToggle : public QWidget
{
public:
    ChatListThreadToggle(bool expanded, qint64 count, bool mention, QWidget* parent = nullptr);

    bool isExpanded() const { return _expanded; }
    // Shows another state in place.
    void setState(bool expanded, qint64 count, bool mention);
    // What the pip says: the count ("99+" above 99), "@" for a mention, else empty.
    QString pipText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pipWidth() const;

    bool _expanded;
    qint64 _count;
    bool _mention;
};

// One thread under its room's row: indented, its name and unread pip.
class ChatListThreadRow : public QWidget
{
    Q_OBJECT

public:
    ChatListThreadRow(ChatRoom thread, QString title, bool active, QWidget* parent = nullptr);

    const ChatRoom& thread() const { return _thread; }
    // Takes another thread or new values for this one (rows are reused).
    void setThread(ChatRoom thread, QString title, bool active);
    QString title() const { return _title; }
    bool isActive() const { return _active; }
    void tap();

    QSize sizeHint() const override;

Q_SIGNALS:
    void opened(const tolvik::ChatRoom& thread);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ChatRoom _thread;
    QString _title;
    bool _active;
    bool _hovered = false;
};

// "See all N threads" under an unfolded room that shows only some of them.
class SeeAllThreadsRow : public QWidget
{
    Q_OBJECT

public:
    SeeAllThreadsRow(ChatRoom room, qsizetype count, QWidget* parent = nullptr);

    QString text() const { return _text; }
    // Takes another room or a new count (rows are reused).
    void setRoom(ChatRoom room, qsizetype count);
    void tap();

    QSize sizeHint() const override;

Q_SIGNALS:
    // The room whose threads to list.
    void opened(const tolvik::ChatRoom& room);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ChatRoom _room;
    QString _text;
};

struct InlineThreadRowsInput
{
    std::optional<QString> activeId;
    bool expanded = false;
    std::function<bool(const QString& roomId)> needsYou;
    std::function<QString(const ChatRoom&)> title;
};

// The rows that follow a room's row in the conversations list: the threads
// that are unread, mention the viewer or need them, plus the first five while
// the room is unfolded, and "see all" when that left some out. Keyed by the
// thread id and "see_all_threads_" and the room id; the caller connects their `opened`.
QList<QWidget*> inlineThreadRows(const InlineThreadRowsInput& input, const ChatRoom& room,
                                 const QList<ChatRoom>& threads, QWidget* parent);

} // namespace tolvik
