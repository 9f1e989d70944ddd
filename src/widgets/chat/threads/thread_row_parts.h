#pragma once

#include "models/chat/threads/thread_row.h"

#include "widgets/ui/controls/pressable.h"

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

// The small parts thread rows, thread lists and the sidebar share.

// "99+" above 99; "@" and the number for a counted mention, "@" alone otherwise.
QString threadUnreadPipText(qint64 count, bool mention, bool withCount);

// The elbow joining the ring to the status line, in a w by h drawing.
QPainterPath threadRowElbowPath(double width, double height, double radius);

// The status line of a thread row: the latest reply with its sender, the
// agents at work, or who is typing.
class ThreadStatus : public QWidget
{
    Q_OBJECT

public:
    // `maxLines` caps the text; the row passes 4 on narrow windows, else 2.
    ThreadStatus(ThreadRowStatus status, QString roomId, bool ringWorking, double viewportWidth = 1024,
                 int maxLines = 2, QWidget* parent = nullptr);

    const ThreadRowStatus& status() const { return _status; }
    // What the line reads, sender and text joined by a blank.
    QString text() const;
    bool showsPhaseGlyph() const { return _phaseGlyph; }

private:
    ThreadRowStatus _status;
    bool _phaseGlyph = false;
};

// "Ann is working…", "Ann and Bo need you", "3 agents are thinking…".
QString threadAgentActivityText(const AgentActivity& activity);

// A coloured status pill.
class ThreadChipLabel : public QWidget
{
    Q_OBJECT

public:
    ThreadChipLabel(ThreadRowChip chip, double fontSize = 12, QWidget* parent = nullptr);

    const ThreadRowChip& chip() const { return _chip; }
    QColor fill() const;
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;
    QColor toneColor() const;

    ThreadRowChip _chip;
    double _fontSize;
};

// The unread or mention pill.
class ThreadUnreadPip : public QWidget
{
    Q_OBJECT

public:
    ThreadUnreadPip(qint64 count, bool mention, bool compact, bool withCount, QWidget* parent = nullptr);

    QString text() const { return _text; }
    bool isMention() const { return _mention; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont pipFont() const;

    QString _text;
    bool _mention;
    bool _compact;
};

// Shows or hides a room's threads under its row.
class ThreadToggle : public QWidget
{
    Q_OBJECT

public:
    ThreadToggle(bool expanded, std::function<void()> onTap, qint64 count = 0, bool mention = false,
                 QWidget* parent = nullptr);

    bool expanded() const { return _expanded; }
    ThreadUnreadPip* pip() const { return _pip; }
    Pressable* button() const { return _button; }

private:
    bool _expanded;
    ThreadUnreadPip* _pip = nullptr;
    Pressable* _button = nullptr;
};

// A small link-styled action.
class ThreadRowLink : public Pressable
{
    Q_OBJECT

public:
    ThreadRowLink(QString label, std::function<void()> onTap, double fontSize = 12, QWidget* parent = nullptr);

    QString label() const { return _label; }

protected:
    QSize contentSize() const override;

private:
    QFont linkFont() const;

    QString _label;
    double _fontSize;
};

// The elbow joining a row's ring to its status line.
class ThreadRowElbow : public QWidget
{
    Q_OBJECT

public:
    ThreadRowElbow(QColor color, double radius, QWidget* parent = nullptr);
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    double _radius;
};

} // namespace tolvik
