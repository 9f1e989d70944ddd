#pragma once

#include "models/chat/threads/thread_reply_summary.h"
#include "models/chat/threads/thread_row.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QPaintEvent;

namespace tolvik {

struct AppTokens;
class ThreadRowRingIcon;

// What a thread row under a head message shows. The owner derives every
// value; the row only draws them and reports taps.
struct ThreadRowInputs
{
    ThreadRowKind kind = ThreadRowKind::task;
    std::optional<ThreadRowRing> ring; // none draws "idle"
    QString title;
    bool quoted = false;    // the title is a document comment's anchor text
    bool isPrivate = false; // the thread does not share its parent's members
    std::optional<QString> home; // shown as "in <home>"
    QStringList meta;            // the first two that are not empty are shown
    std::optional<ThreadRowChip> chip;
    std::optional<qint64> replyCount;
    qint64 unreadCount = 0;
    qint64 mentionCount = 0;
    std::optional<ThreadRowStatus> status;
    QString roomId;   // the thread's id, for the status line's avatars
    bool open = false; // the thread is the one open beside the room
    bool opens = false;               // a tap opens the thread: the row emits openRequested
    std::function<void()> linkAction; // the row's second action
    QString linkLabel = QStringLiteral("Open");
    bool runHead = false;
    double viewportWidth = 1024; // the window width the chat typography scales by
    QString key;                 // the row's object name
};

// Whether two inputs draw the same row: every value alike and neither with a link action (an
// action cannot be compared, so a row with one is never taken for the same).
bool sameThreadRowLook(const ThreadRowInputs& a, const ThreadRowInputs& b);

// "2 replies ›"; empty for none.
QString threadRowReplyText(std::optional<qint64> replyCount);
// Whether a tap opens the thread; otherwise a row with a link runs the link.
// A discussion that has not started opens its item instead of an empty thread.
bool threadRowOpensThread(const ThreadRowInputs& inputs);
// The caption size of chips and counts: 12 scaled by the window width.
double threadRowCaptionSize(double viewportWidth);

// How the ring of a state or progress is drawn.
struct ThreadRingLook
{
    QString name; // the state's name, or "progress"
    double fraction = 0;
    QColor track;
    QColor glyph;
    QColor arc;
    double trackWidth = 1.5;
};
ThreadRingLook threadRingLook(const ThreadRowRing& ring, ThreadRowKind kind, const AppTokens& tokens);

// A transcript row of a thread: the ring in the avatar column, the title line
// with its badges, and the status line with its counts.
class ThreadRow : public QWidget
{
    Q_OBJECT

public:
    // The row takes `trailing` over.
    explicit ThreadRow(ThreadRowInputs inputs, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    const ThreadRowInputs& inputs() const { return _inputs; }
    // As a click on the row does.
    void tap();
    ThreadRowRingIcon* ringIcon() const { return _ring; }
    // Screen readers hear the row as selected while its thread is open.
    bool announcedSelected() const { return threadRowOpensThread(_inputs) && _inputs.open; }

    // At the row's width: the height its wrapped title and status need.
    QSize sizeHint() const override;

Q_SIGNALS:
    // A tap asks to open the thread; whoever made the row connects the opening.
    void openRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeElbow();

    ThreadRowInputs _inputs;
    ThreadRowRingIcon* _ring = nullptr;
    QWidget* _lower = nullptr;
    QWidget* _elbow = nullptr;
    bool _elbowHasMeta = false;
    int _elbowBodyLine = 0;
    bool _hovered = false;
};

// The 32-point ring of a thread row around its kind glyph. "working" turns
// once a second, "live" and "ringing" pulse, unless motion is reduced.
class ThreadRowRingIcon : public QWidget
{
public:
    ThreadRowRingIcon(ThreadRowRing ring, ThreadRowKind kind, QWidget* parent = nullptr);
    ~ThreadRowRingIcon() override;

    const ThreadRowRing& ring() const { return _ring; }
    ThreadRingLook look() const;
    bool isSpinning() const;
    bool isPulsing() const;
    // Degrees the ring drawing is turned now.
    double turn() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncMotion();

    ThreadRowRing _ring;
    ThreadRowKind _kind;
    struct Motion;
    Motion* _motion;
};

} // namespace tolvik
