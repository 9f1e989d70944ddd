#pragma once

#include "models/chat/thread_reply_summary.h"
#include "models/chat/thread_row.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QPaintEvent;

namespace tolvik {

// What a thread row under a head message shows.
struct ThreadRowInputs
{
    ThreadRowKind kind = ThreadRowKind::task;
    std::optional<ThreadRowRing> ring;
    QString title;
    QStringList meta; // one line each; empty ones are left out
    std::optional<ThreadRowChip> chip;
    qint64 replyCount = 0;
    qint64 unreadCount = 0;
    std::optional<ThreadReplySummary> status; // the latest reply's line
    std::function<void()> onTap;               // the row itself (opens the thread)
    std::function<void()> onOpen;              // the link at the row's end, shown only with an action
    QString openLabel = QStringLiteral("Open");
    bool docComment = false; // drawn with the document-comment bar
    QString key;             // the row's object name
};

// "2 replies ›"; empty for none.
QString threadRowReplyText(qint64 replyCount);

// A transcript row of a thread: kind glyph and ring, title with its chip,
// meta lines, the latest reply, counts, a trailing view and an open link.
class ThreadRow : public QWidget
{
public:
    // The row takes `trailing` over.
    explicit ThreadRow(ThreadRowInputs inputs, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    const ThreadRowInputs& inputs() const { return _inputs; }
    // As a click on the row does.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ThreadRowInputs _inputs;
};

// The ring of a thread row: a named state or progress n of m.
class ThreadRowRingMark : public QWidget
{
public:
    explicit ThreadRowRingMark(ThreadRowRing ring, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }
    const ThreadRowRing& ring() const { return _ring; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThreadRowRing _ring;
};

} // namespace tolvik
