#pragma once

#include <QEvent>
#include <QObject>

namespace tolvik::test {

// Counts the style changes of the widgets it is installed on as an event filter: under an app
// style sheet, a built widget given a new parent is styled again with all it holds.
struct StyleChangeCount : QObject
{
    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

} // namespace tolvik::test
