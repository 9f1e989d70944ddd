#pragma once

#include "models/calendar/calendar_view_rules.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class CalendarWeekStrip;
class KeyedList;

struct CalendarAgendaInputs
{
    QList<Instant> days; // the agenda's visible days
    Instant anchor;
    QList<CalendarItem> entries; // already through the layer switches
    Instant now;
    bool showTracked = false;
    CalendarWorkingHours workingHours;
    std::optional<QString> selectedKey;
    bool showWeekStrip = false;
    int bottomPadding = 0;
    bool operator==(const CalendarAgendaInputs&) const = default;
};

// What one agenda row shows (a day heading, an entry or a free gap).
struct CalendarAgendaRowData
{
    enum class Kind { section, entry, gap };
    Kind kind = Kind::entry;
    Instant day;
    bool today = false;
    qsizetype entry = -1; // in the inputs' entries
    std::optional<CalendarSpan> gap;
    Instant now;
    bool showTracked = false;
    bool selected = false;
    bool operator==(const CalendarAgendaRowData&) const = default;
};

// The agenda: day sections of entries and free gaps in time order, optionally under the week
// strip. A changed entry rebinds its own row only.
class CalendarAgendaList : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarAgendaList(QWidget* parent = nullptr);
    ~CalendarAgendaList() override;

    void setInputs(CalendarAgendaInputs inputs);
    const CalendarAgendaInputs& inputs() const { return _inputs; }
    KeyedList* list() const { return _list; }
    CalendarWeekStrip* weekStrip() const { return _strip; }
    QStringList rowKeys() const { return _keys; }
    const CalendarAgendaRowData* rowData(const QString& key) const;
    // The entry a row shows, or none for a heading or a gap.
    std::optional<CalendarItem> rowItem(const QString& key) const;
    // Keys rebound by the last setInputs.
    const QStringList& lastChangedKeys() const { return _changed; }

Q_SIGNALS:
    void entrySelected(const CalendarItem& item);
    void dayPicked(Instant day);
    void newEntryRequested(Instant start, Instant end);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CalendarAgendaDelegate;
    void activate(const QString& key);
    void scrollToAnchor();

    CalendarAgendaInputs _inputs;
    std::optional<Instant> _scrolledTo; // the anchor the list was last brought to
    bool _pinned = false;                // kept at the anchor's day until the user scrolls
    CalendarWeekStrip* _strip;
    KeyedList* _list;
    QVBoxLayout* _listBox;
    QStringList _keys;
    QHash<QString, CalendarAgendaRowData> _rows;
    QStringList _changed;
};

// One agenda row, painted.
class CalendarAgendaRow : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarAgendaRow(QWidget* parent = nullptr);
    void setData(const CalendarAgendaRowData& data, std::optional<CalendarItem> item);
    const CalendarAgendaRowData& data() const { return _data; }
    const std::optional<CalendarItem>& item() const { return _item; }
    // The texts the row shows, in order (tests and assistive technology).
    QStringList texts() const;
    double paintedOpacity() const;
    int rowHeight() const;
    QSize sizeHint() const override { return {320, rowHeight()}; }

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CalendarAgendaRowData _data;
    std::optional<CalendarItem> _item;
};

} // namespace tolvik
