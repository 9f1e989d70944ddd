#pragma once

#include "support/pump_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace tolvik::test {

// Counts the paint events of the widgets it watches, per widget, and the region each painted.
// Repaints that change nothing on screen cost a switch its time: tests use it to tell which
// widgets a change repaints.
class PaintCount : public QObject
{
public:
    PaintCount() = default;
    explicit PaintCount(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets)
            watch(widget);
    }

    void watch(QWidget* widget)
    {
        if (widget)
            widget->installEventFilter(this);
    }
    int count(const QWidget* widget) const { return _counts.value(widget); }
    QRegion region(const QWidget* widget) const { return _regions.value(widget); }
    int total() const
    {
        int sum = 0;
        for (const int n : _counts)
            sum += n;
        return sum;
    }
    void reset()
    {
        _counts.clear();
        _regions.clear();
    }
    // Lets pending paints land, forgets them, runs `change` and lets its paints land, those a
    // paint asks for again included (they come a turn later).
    void countAfter(const std::function<void()>& change)
    {
        drainEvents();
        reset();
        change();
        drainEvents();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++_counts[watched];
            _regions[watched] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QHash<const QObject*, int> _counts;
    QHash<const QObject*, QRegion> _regions;
};

} // namespace tolvik::test
