#pragma once

#include "models/agents/agent_activity.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/state/computed.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class StateContainer;
class ThreadCrumbs;

struct ThreadListRowOptions
{
    ChatRoom thread;
    std::function<void()> onTap;
    bool indented = false;               // nested under its room: inset by depth
    QWidget* selectionCircle = nullptr;  // drawn at the end (pickers); taken over
    bool selected = false;               // picked: the light accent fill
    bool active = false;                 // the open thread: the active fill
    QList<ChatRoom> crumbs;              // the rooms above, outermost first
};

// What a thread list row shows, derived from the state it reads.
struct ThreadListRowLook
{
    std::optional<AgentActivity> activity; // agents at work in the thread
    bool locked = false;                   // the viewer's seat is newer than the thread's last message
    QString title;                         // the held title
    QString typing;                        // the typing text; empty: nobody types
    QString latest;                        // the latest reply line, or "No replies yet"

    bool operator==(const ThreadListRowLook&) const = default;
};

ThreadListRowLook threadListRowLook(Watch& reader, const ChatRoom& thread);

// The glyph a thread list row leads with.
enum class ThreadListGlyph { agents, lock, record, people };

// One thread in a list of threads, 56 points high: the leading glyph, the
// crumbs and the title with the mirror mark, pips and time, and a second line
// with who is typing, the agents' activity or the latest reply. A tap
// anywhere runs onTap.
class ThreadListRow : public QWidget
{
    Q_OBJECT

public:
    ThreadListRow(StateContainer& state, ThreadListRowOptions options, QWidget* parent = nullptr);
    ~ThreadListRow() override;

    static constexpr int kHeight = 56;

    // Shows another thread, or the same one with new values: a recycled row of
    // a list. The derived look is read again only when the thread changed.
    void setOptions(ThreadListRowOptions options);
    const ThreadListRowOptions& options() const { return _options; }

    const ThreadListRowLook& look() const;
    int startInset() const;
    ThreadListGlyph leadingGlyph() const;
    QColor leadingGlyphColor() const;
    // The title as given (before it is cut to the width).
    QString titleText() const;
    QColor titleColor() const;
    QString secondLineText() const;
    // The first line's trailing parts in order: "@", the unread count, the time.
    QStringList trailingParts() const;
    ThreadCrumbs* crumbs() const { return _crumbs; }
    QColor fill() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void capCrumbs();
    void watchLook();

    QPointer<StateContainer> _state;
    ThreadListRowOptions _options;
    std::unique_ptr<ComputedNotifier<ThreadListRowLook>> _look;
    QMetaObject::Connection _lookListener;
    QWidget* _content = nullptr;
    QWidget* _firstLine = nullptr;
    ThreadCrumbs* _crumbs = nullptr;
    QWidget* _title = nullptr;
    QWidget* _second = nullptr;
    QList<QWidget*> _trailing;
    bool _pressed = false;
};

} // namespace tolvik
