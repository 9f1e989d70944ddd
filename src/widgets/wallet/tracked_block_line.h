#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracked_time_text.h"
#include "models/time_tracking/week_report.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace tolvik {

class AppButton;
class TagPill;


// The project palette, taken by a project's position (the sixth takes the first again).
QColor trackedProjectColor(std::size_t position);

struct TrackedBlockLineFields
{
    QWidget* mark = nullptr; // drawn after the title; the line takes it over
    TimeEntry entry;         // for a run, the run's merged row
    QString title;
    std::optional<QString> tag; // "Agent", "Timer", "Link", "Draft" or another word
    std::vector<WeekProject> projects;
    std::optional<qint64> spanMinutes; // shown for unsorted and not-work blocks
    std::optional<bool> expanded;      // none: the line does not fold
    bool tappable = false;     // taps tell tapped()
    bool offersChooseTask = false; // a "Choose task" button tells chooseTaskRequested()
    bool titleLink = false;    // the title is a link that tells titleTapped()
    QWidget* details = nullptr; // set: an open card with this under the row
    QWidget* foot = nullptr;    // under a closed line
};

// One tracked block as every time list draws it: the time range, a bar in the block's kind colour,
// the title with its mark and tag over a subtitle, "Choose task" and the duration. With details it
// is an open card.
class TrackedBlockLine : public QWidget
{
    Q_OBJECT

public:
    // `now`: one reading of the caller's clock, for "today" and a running block's span.
    TrackedBlockLine(TrackedBlockLineFields fields, Instant now, QWidget* parent = nullptr);

    QString timeText() const { return _time; }
    QString subtitleText() const { return _subtitle; }
    QString durationText() const { return _duration; }
    QColor barColor() const;
    QColor tagColor() const;
    bool isOpenCard() const { return _fields.details != nullptr; }
    bool titleDimmed() const;
    AppButton* chooseTaskButton() const { return _choose; }
    TagPill* tagPill() const { return _tag; }
    QLabel* titleLabel() const { return _titleLabel; }
    QWidget* row() const { return _row; }
    const TrackedBlockLineFields& fields() const { return _fields; }

Q_SIGNALS:
    void tapped();
    void chooseTaskRequested();
    void titleTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrackedBlockLineFields _fields;
    QString _time;
    QString _subtitle;
    QString _duration;
    QWidget* _row = nullptr;
    QWidget* _bar = nullptr;
    QLabel* _titleLabel = nullptr;
    TagPill* _tag = nullptr;
    AppButton* _choose = nullptr;
};

} // namespace tolvik
