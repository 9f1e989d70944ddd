#pragma once

#include "models/calendar/calendar_upcoming_rules.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace tolvik {

class AnchoredMenu;
class KeyedList;

struct CalendarUpcomingInputs
{
    QList<CalendarDayGroup> groups;
    bool loading = false;
    // The last read failed; with nothing to list, the list is not known to be empty.
    bool failed = false;
    bool offline = false; // the failed read got no answer
    Instant now;
    bool canPlan = false; // "Plan time" is offered
    bool operator==(const CalendarUpcomingInputs&) const = default;
};

// What one row of the upcoming list shows: a day's label or an entry. Rows name their entry by
// place (group, index), so a week of entries is never copied into the rows.
struct CalendarUpcomingRowData
{
    bool day = false;
    QString label; // a day row's label, an entry row's title
    bool today = false;
    bool ourMeeting = false; // a meeting of our own calendar: the accent dot
    std::optional<QString> joinLink;
    bool live = false;
    // The time column: "All day", else the start over the end (a missing end reads as now).
    QString startText;
    QString endText;
    int group = -1;
    int index = -1;
    // What the row shows; where its entry sits does not count.
    bool operator==(const CalendarUpcomingRowData& other) const
    {
        return day == other.day && label == other.label && today == other.today && ourMeeting == other.ourMeeting
               && joinLink == other.joinLink && live == other.live && startText == other.startText
               && endText == other.endText;
    }
};

// The upcoming entries, grouped by day, under a "CALENDAR" header with an add menu. Rows are a
// KeyedList keyed "day:<date>" and "entry:<entry key>"; a changed entry rebinds only its row.
class CalendarUpcomingList : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarUpcomingList(QWidget* parent = nullptr);
    ~CalendarUpcomingList() override;

    void setInputs(CalendarUpcomingInputs inputs);
    const CalendarUpcomingInputs& inputs() const { return _inputs; }

    KeyedList* list() const { return _list; }
    AnchoredMenu* addMenu() const { return _menu; }
    QStringList rowKeys() const { return _keys; }
    const CalendarUpcomingRowData* rowData(const QString& key) const;
    // The entry a row shows; none for a day row.
    std::optional<CalendarItem> rowItem(const QString& key) const;
    // Keys rebound by the last setInputs.
    const QStringList& lastChangedKeys() const { return _changed; }
    // Which of the loading ring, the empty box and the list shows: "loading", "empty", "list";
    // the box says "failed" or "offline" instead of empty when nothing could be read.
    QString shownPart() const;

Q_SIGNALS:
    void entryTapped(const CalendarItem& item);
    void joinRequested(const QString& link);
    void planRequested();
    void meetingRequested();

private:
    friend class CalendarUpcomingDelegate;
    void activate(const QString& key, bool onJoin);

    CalendarUpcomingInputs _inputs;
    AnchoredMenu* _menu;
    QStackedLayout* _stack;
    QWidget* _loading;
    QWidget* _empty;
    KeyedList* _list;
    QStringList _keys;
    QHash<QString, CalendarUpcomingRowData> _rows;
    QStringList _changed;
};

// One painted row of the upcoming list.
class CalendarUpcomingRow : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarUpcomingRow(QWidget* parent = nullptr);
    void setData(const CalendarUpcomingRowData& data);
    const CalendarUpcomingRowData& data() const { return _data; }
    // The texts the row shows, in order (tests and assistive technology).
    QStringList texts() const;
    int rowHeight() const;
    // Where the "Join" chip is drawn; empty without one.
    QRectF joinChipRect() const;
    QSize sizeHint() const override { return {280, rowHeight()}; }

Q_SIGNALS:
    void activated(bool onJoin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CalendarUpcomingRowData _data;
};

} // namespace tolvik
