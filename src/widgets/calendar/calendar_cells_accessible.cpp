#include "widgets/calendar/calendar_cells_accessible.h"

#include "utils/time/iso_time.h"
#include "widgets/ui/widget_of.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>
#include <QPointer>
#include <QWidget>

namespace tolvik {
namespace {

const CalendarCellsAccessibleSource* calendarCellsSourceOf(const QWidget* widget)
{
    return widget ? dynamic_cast<const CalendarCellsAccessibleSource*>(widget) : nullptr;
}

// One cell; it reads its control's cells anew on every question, so it never goes stale.
class CalendarCellAccessible final : public QAccessibleInterface
{
public:
    CalendarCellAccessible(QWidget* control, int index) : _control(control), _index(index) {}

    bool isValid() const override { return cell().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _control ? _control->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return _control ? QAccessible::queryAccessibleInterface(_control) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const std::optional<CalendarAccessibleCell> c = cell();
        return kind == QAccessible::Name && c ? c->label : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const std::optional<CalendarAccessibleCell> c = cell();
        if (!c || !_control)
            return {};
        const QRect box = c->rect.toAlignedRect();
        return QRect(_control->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        const std::optional<CalendarAccessibleCell> c = cell();
        state.selected = c && c->selected;
        return state;
    }

private:
    std::optional<CalendarAccessibleCell> cell() const
    {
        const CalendarCellsAccessibleSource* source = calendarCellsSourceOf(_control);
        if (!source)
            return std::nullopt;
        const QList<CalendarAccessibleCell> cells = source->accessibleCells();
        if (_index < 0 || _index >= cells.size())
            return std::nullopt;
        return cells[_index];
    }

    QPointer<QWidget> _control;
    int _index;
};

class CalendarCellsControlAccessible final : public QAccessibleWidget
{
public:
    explicit CalendarCellsControlAccessible(QWidget* control) : QAccessibleWidget(control, QAccessible::Table) {}
    ~CalendarCellsControlAccessible() override { drop(); }

    int childCount() const override { return int(cells().size()) + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int painted = int(cells().size());
        if (index >= painted)
            return QAccessibleWidget::child(index - painted);
        if (index < 0)
            return nullptr;
        if (_ids.size() != painted) {
            drop();
            _ids = QList<QAccessible::Id>(painted, 0);
        }
        if (!_ids[index])
            _ids[index] = QAccessible::registerAccessibleInterface(new CalendarCellAccessible(widget(), index));
        return QAccessible::accessibleInterface(_ids[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < _ids.size(); ++i)
            if (_ids[i] && QAccessible::accessibleInterface(_ids[i]) == child)
                return i;
        const int own = QAccessibleWidget::indexOfChild(child);
        return own < 0 ? -1 : own + int(cells().size());
    }

private:
    QList<CalendarAccessibleCell> cells() const
    {
        const CalendarCellsAccessibleSource* source = calendarCellsSourceOf(widget());
        return source ? source->accessibleCells() : QList<CalendarAccessibleCell>();
    }
    void drop() const
    {
        for (const QAccessible::Id id : std::as_const(_ids))
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        _ids.clear();
    }

    mutable QList<QAccessible::Id> _ids;
};

QAccessibleInterface* calendarCellsAccessibleFactory(const QString&, QObject* object)
{
    // Every object a screen reader meets comes here, QtWebEngine's among them.
    QWidget* const widget = widgetOf(object);
    if (calendarCellsSourceOf(widget))
        return new CalendarCellsControlAccessible(widget);
    return nullptr;
}

} // namespace

QString calendarDayCellLabel(Instant day)
{
    return QLocale().toString(toLocalDateTime(day).date(), QStringLiteral("dddd d MMMM"));
}

void installCalendarCellsAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(calendarCellsAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tolvik
