#include "widgets/common/layer_controller.h"

#include <algorithm>

namespace tolvik {

LayerController::LayerController(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("layerController"));
}

LayerController::~LayerController()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
}

void LayerController::registerLayer(const QObject* owner, std::function<void()> close)
{
    _layers.removeIf([owner](const Entry& entry) { return entry.owner == owner; });
    _layers.append({owner, std::move(close)});
    Q_EMIT layersChanged();
}

void LayerController::unregister(const QObject* owner)
{
    const auto removed = _layers.removeIf([owner](const Entry& entry) { return entry.owner == owner; });
    if (removed > 0)
        Q_EMIT layersChanged();
}

bool LayerController::isTop(const QObject* owner) const
{
    return !_layers.isEmpty() && _layers.last().owner == owner;
}

bool LayerController::dismissTop()
{
    if (_layers.isEmpty())
        return false;
    Entry top = _layers.takeLast();
    Q_EMIT layersChanged();
    if (top.close)
        top.close();
    return true;
}

void LayerController::dismissAll()
{
    while (dismissTop()) {
    }
}

void LayerController::showToast(LayerToast toast)
{
    const QString id = toast.id;
    if (auto it = _timers.find(id); it != _timers.end())
        it->cancel();
    QList<LayerToast> next;
    next.reserve(_toasts.size() + 1);
    for (const LayerToast& shown : _toasts) {
        if (shown.id != id)
            next.append(shown);
    }
    const qint64 duration = toast.durationMs;
    next.append(std::move(toast));
    _toasts = std::move(next);
    QPointer<LayerController> guard(this);
    _timers.insert(id, Scheduler::instance().singleShot(duration, [guard, id] {
        if (guard)
            guard->dismissToast(id);
    }));
    Q_EMIT toastsChanged();
}

void LayerController::dismissToast(const QString& id)
{
    if (auto it = _timers.find(id); it != _timers.end()) {
        it->cancel();
        _timers.erase(it);
    }
    const bool shown = std::any_of(_toasts.begin(), _toasts.end(), [&id](const LayerToast& t) { return t.id == id; });
    if (!shown)
        return;
    QList<LayerToast> next;
    for (const LayerToast& toast : _toasts) {
        if (toast.id != id)
            next.append(toast);
    }
    _toasts = std::move(next);
    Q_EMIT toastsChanged();
}

} // namespace tolvik

#include "moc_layer_controller.cpp"
