#include "widgets/calendar/calendar_grid_accessible.h"

#include "widgets/calendar/calendar_time_grid.h"
#include "widgets/ui/widget_of.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace tolvik {
namespace {

CalendarTimeGrid* calendarGridOfArea(QObject* object)
{
    // Every object a screen reader meets comes here, QtWebEngine's among them.
    QWidget* const widget = widgetOf(object);
    if (!widget || widget->objectName() != QLatin1String("calendarTimeGridDays"))
        return nullptr;
    for (QObject* up = widget->parent(); up; up = up->parent())
        if (auto* grid = qobject_cast<CalendarTimeGrid*>(up))
            return grid;
    return nullptr;
}

// One painted block; valid while the grid keeps the layout it was made for.
class CalendarGridPartAccessible final : public QAccessibleInterface
{
public:
    CalendarGridPartAccessible(QWidget* area, CalendarTimeGrid* grid, int index)
        : _area(area), _grid(grid), _index(index), _generation(grid->layoutGeneration())
    {
    }

    bool isValid() const override
    {
        return _area && _grid && _grid->layoutGeneration() == _generation && _index < _grid->accessibleParts().size();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _area ? _area->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return _area ? QAccessible::queryAccessibleInterface(_area) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return _grid->accessibleParts().value(_index).label;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect box = _grid->accessibleParts().value(_index).rect.toAlignedRect();
        return QRect(_area->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override
    {
        return isValid() && _grid->accessibleParts().value(_index).entry ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (isValid() && _grid->accessibleParts().value(_index).entry) {
            state.selectable = true;
            state.selected = _grid->accessibleParts().value(_index).selected;
        }
        return state;
    }

private:
    QPointer<QWidget> _area;
    QPointer<CalendarTimeGrid> _grid;
    int _index;
    quint64 _generation;
};

// The day area: its blocks as children, made anew after each layout.
class CalendarGridAreaAccessible final : public QAccessibleWidget
{
public:
    CalendarGridAreaAccessible(QWidget* area, CalendarTimeGrid* grid) : QAccessibleWidget(area, QAccessible::Pane), _grid(grid) {}

    ~CalendarGridAreaAccessible() override { dropParts(); }

    int childCount() const override
    {
        refresh();
        return int(_ids.size());
    }
    QAccessibleInterface* child(int index) const override
    {
        refresh();
        if (index < 0 || index >= _ids.size())
            return nullptr;
        if (!_ids[index]) {
            auto* part = new CalendarGridPartAccessible(widget(), _grid, index);
            _ids[index] = QAccessible::registerAccessibleInterface(part);
        }
        return QAccessible::accessibleInterface(_ids[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        refresh();
        for (int i = 0; i < _ids.size(); ++i)
            if (_ids[i] && QAccessible::accessibleInterface(_ids[i]) == child)
                return i;
        return -1;
    }

private:
    void refresh() const
    {
        if (!_grid || _grid->layoutGeneration() == _generation)
            return;
        dropParts();
        _generation = _grid->layoutGeneration();
        _ids = QList<QAccessible::Id>(_grid->accessibleParts().size(), 0);
    }
    void dropParts() const
    {
        for (const QAccessible::Id id : std::as_const(_ids))
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        _ids.clear();
    }

    QPointer<CalendarTimeGrid> _grid;
    mutable QList<QAccessible::Id> _ids;
    mutable quint64 _generation = ~quint64(0);
};

QAccessibleInterface* calendarGridAccessibleFactory(const QString&, QObject* object)
{
    if (CalendarTimeGrid* grid = calendarGridOfArea(object))
        return new CalendarGridAreaAccessible(static_cast<QWidget*>(object), grid);
    return nullptr;
}

} // namespace

void installCalendarGridAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(calendarGridAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tolvik
