#pragma once

#include "models/release/release_card.h"
#include "utils/time/instant.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/release/release_review_card.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

namespace tolvik {

// The thread row of one work row of a release; `open` gets the link targets.
ThreadRowInputs releaseWorkRowInputs(const ReleaseCardData& card, const ReleaseRow& row, ReleaseLinkOpener open);
// The row's glyph kind from its wire kind.
ThreadRowKind releaseWorkRowKind(const QString& kind);

// "done", "now", "stopped here", "next" or "not reached".
QString releaseStageStateWord(ReleaseStageState state);
// The actor, the state word and, when "at" parses, the time relative to `now`, joined by " · ".
QString releaseStageMeta(const ReleaseStage& stage, Instant now);
// The check's detail, or by result when it has none; empty for a passed check without one.
QString releaseCheckDetail(const ReleaseCheck& check);

// "In this release" and a thread row per work row.
class ReleaseWorkRows : public QWidget
{
public:
    ReleaseWorkRows(const ReleaseCardData& card, ReleaseLinkOpener open, QWidget* parent = nullptr);
};

// Where the release stopped, with its action.
class ReleaseStopBox : public QWidget
{
public:
    ReleaseStopBox(const ReleaseStop& stop, ReleaseLinkOpener open, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One stage of the timeline: rail, title with its meta, explanation, checks.
class ReleaseTimelineRow : public QWidget
{
public:
    ReleaseTimelineRow(const ReleaseStage& stage, bool last, const QList<ReleaseCheck>& checks, Instant now,
                       QWidget* parent = nullptr);

    bool isLast() const { return _last; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReleaseStage _stage;
    bool _last;
};

// One release check: its mark, label and detail.
class ReleaseCheckRow : public QWidget
{
public:
    explicit ReleaseCheckRow(const ReleaseCheck& check, QWidget* parent = nullptr);
};

// A commit or environment on one line, in the monospace font.
class ReleaseRefChip : public QLabel
{
public:
    explicit ReleaseRefChip(const QString& ref, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _ref;
};

// A bug task the assistant opened; tapping opens it.
class ReleaseBugTaskTile : public QWidget
{
public:
    ReleaseBugTaskTile(const ReleaseBugTask& task, std::function<void()> onTap, QWidget* parent = nullptr);
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> _onTap;
};

// The full details of a release: work rows, stop, the ten-stage timeline with
// the verdict's checks, bug tasks, evidence, then the caller's footer.
class ReleaseCardDetails : public QWidget
{
public:
    // The details take `footer` over; `now` is for the stages' times.
    ReleaseCardDetails(const ReleaseCardData& card, QWidget* footer, ReleaseLinkOpener open, Instant now,
                       QWidget* parent = nullptr);
};

} // namespace tolvik
