#include "widgets/common/bottom_band.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace tolvik {

int bottomBarBandOver(const QWidget& widget)
{
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        const QVariant named = up->property(kBottomBarBand);
        if (!named.isValid())
            continue;
        const int band = named.toInt();
        const int bottom = widget.mapTo(up, QPoint(0, widget.height())).y();
        return band > 0 && widget.isVisibleTo(up) && bottom > up->height() - band ? band : 0;
    }
    return 0;
}

BottomBandWatch::BottomBandWatch(QWidget* owner) : QObject(owner), _owner(owner) {}

BottomBandWatch::~BottomBandWatch()
{
    stop();
}

int BottomBandWatch::read()
{
    watchChain();
    return bottomBarBandOver(*_owner);
}

void BottomBandWatch::stop()
{
    for (const QPointer<QWidget>& w : std::as_const(_chain))
        if (w)
            w->removeEventFilter(this);
    _chain.clear();
}

void BottomBandWatch::watchChain()
{
    QList<QPointer<QWidget>> chain{_owner};
    const QWidget* holder = nullptr;
    for (QWidget* up = _owner->parentWidget(); up; up = up->parentWidget()) {
        chain.push_back(up);
        const QVariant named = up->property(kBottomBarBand);
        if (named.isValid()) {
            holder = named.toInt() > 0 ? up : nullptr;
            break;
        }
    }
    if (!holder)
        chain.clear();
    if (chain == _chain)
        return;
    for (const QPointer<QWidget>& w : std::as_const(_chain))
        if (w && !chain.contains(w))
            w->removeEventFilter(this);
    for (const QPointer<QWidget>& w : std::as_const(chain))
        if (!_chain.contains(w))
            w->installEventFilter(this);
    _chain = std::move(chain);
}

bool BottomBandWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The owner's own resize is its own to read (a list reads it once its viewport has its new
    // size; a strip that sets its height from the band would only hear itself).
    const bool placed = type == QEvent::Move || type == QEvent::ParentChange
                        || (type == QEvent::Resize && watched != _owner);
    if (placed && !_chain.isEmpty() && watched->isWidgetType()
        && _chain.contains(static_cast<QWidget*>(watched)))
        Q_EMIT this->placed();
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
