#include "widgets/ui/focus_carry.h"

#include "widgets/ui/controls/app_interaction.h"

#include <QApplication>
#include <QWidget>

namespace tolvik {

namespace {

// A step down from a holder: "=name" for a named widget (found at any depth below the step
// before), "@Class#n" for the n-th direct child of that class.
QString focusCarryStep(const QWidget* widget)
{
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
        return QLatin1Char('=') + name;
    const QWidget* parent = widget->parentWidget();
    const char* type = widget->metaObject()->className();
    int index = 0;
    for (const QObject* sibling : parent->children()) {
        if (sibling == widget)
            break;
        if (sibling->isWidgetType() && qstrcmp(sibling->metaObject()->className(), type) == 0)
            ++index;
    }
    return QLatin1Char('@') + QLatin1String(type) + QLatin1Char('#') + QString::number(index);
}

// Whether nothing between `from` and `widget` was hidden (an old copy waiting to be dropped).
bool focusCarryShownUnder(const QWidget* widget, const QWidget* from)
{
    for (const QWidget* at = widget; at && at != from; at = at->parentWidget())
        if (at->isHidden())
            return false;
    return true;
}

// The step's widget under `from`, leaving out copies already hidden to be dropped.
QWidget* focusCarryFollow(QWidget* from, const QString& step)
{
    if (step.startsWith(QLatin1Char('='))) {
        for (QWidget* found : from->findChildren<QWidget*>(step.mid(1)))
            if (focusCarryShownUnder(found, from))
                return found;
        return nullptr;
    }
    const qsizetype hash = step.lastIndexOf(QLatin1Char('#'));
    const QString type = step.mid(1, hash - 1);
    int index = step.mid(hash + 1).toInt();
    for (QObject* child : from->children()) {
        if (!child->isWidgetType() || QLatin1String(child->metaObject()->className()) != type)
            continue;
        if (index-- == 0)
            return static_cast<QWidget*>(child)->isHidden() ? nullptr : static_cast<QWidget*>(child);
    }
    return nullptr;
}

bool focusCarryTakes(const QWidget* widget)
{
    return widget->isEnabled() && !widget->isHidden() && (widget->focusPolicy() & Qt::TabFocus);
}

bool focusCarryKeyboard(const QWidget* focus)
{
    if (auto* tap = qobject_cast<const AppInteraction*>(focus))
        return tap->state().focused;
    const auto* ring = focus->findChild<QWidget*>(QStringLiteral("keyboard-focus-ring"), Qt::FindDirectChildrenOnly);
    return ring && ring->isVisible();
}

} // namespace

FocusSpot focusSpotIn(const QWidget* holder)
{
    FocusSpot spot;
    QWidget* focus = QApplication::focusWidget();
    if (!holder || !focus || !holder->isAncestorOf(focus))
        return spot;
    for (const QWidget* at = focus; at && at != holder; at = at->parentWidget())
        spot.path.prepend(focusCarryStep(at));
    // Only the named steps and the unnamed tail below the last of them tell where it was.
    QStringList kept;
    for (qsizetype i = 0; i < spot.path.size(); ++i) {
        const bool named = spot.path.at(i).startsWith(QLatin1Char('='));
        bool laterNamed = false;
        for (qsizetype j = i + 1; j < spot.path.size() && !laterNamed; ++j)
            laterNamed = spot.path.at(j).startsWith(QLatin1Char('='));
        if (named || !laterNamed)
            kept << spot.path.at(i);
    }
    spot.path = kept;
    spot.keyboard = focusCarryKeyboard(focus);
    return spot;
}

bool restoreFocusSpot(QWidget* holder, const FocusSpot& spot)
{
    if (!holder || !spot.held())
        return true;
    const Qt::FocusReason reason = spot.keyboard ? Qt::TabFocusReason : Qt::OtherFocusReason;
    QWidget* at = holder;
    bool whole = true;
    for (const QString& step : spot.path) {
        QWidget* next = focusCarryFollow(at, step);
        if (!next) {
            whole = false;
            break;
        }
        at = next;
    }
    if (whole && focusCarryTakes(at)) {
        at->setFocus(reason);
        return true;
    }
    // Its replacement: the first control that takes the focus in the nearest holder left.
    if (!whole) {
        for (QWidget* inside : at->findChildren<QWidget*>()) {
            if (focusCarryTakes(inside) && focusCarryShownUnder(inside, at)) {
                inside->setFocus(reason);
                return true;
            }
        }
    }
    // Nothing takes it yet: it waits where it was, so Tab still goes on from here.
    for (QWidget* wait = at; wait && wait != holder->parentWidget(); wait = wait->parentWidget()) {
        if (wait->isEnabled() && !wait->isHidden()) {
            wait->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    return false;
}

} // namespace tolvik
