#pragma once

#include "utils/time/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

enum class LayerToastTone { neutral, success, error };

struct LayerToastAction
{
    QString label;
    std::function<void()> onPressed;
};

// One toast of a layer controller; a later toast with the same id replaces it.
struct LayerToast
{
    QString id;
    std::optional<QString> title;
    std::optional<QString> description;
    LayerToastTone tone = LayerToastTone::neutral;
    std::optional<LayerToastAction> action;
    // Custom content instead of icon, texts and action.
    std::function<QWidget*()> builder;
    qint64 durationMs = 4000;
};

// The open layers of a region (menus, pickers, panels), closed from the top by
// Escape or back, and the toasts shown in it. Toast timers run on Scheduler.
class LayerController : public QObject
{
    Q_OBJECT

public:
    explicit LayerController(QObject* parent = nullptr);
    ~LayerController() override;

    // Drops any entry of `owner`, then puts (close, owner) on top.
    void registerLayer(const QObject* owner, std::function<void()> close);
    // Drops every entry of that very owner.
    void unregister(const QObject* owner);
    bool hasLayers() const { return !_layers.isEmpty(); }
    int layerCount() const { return static_cast<int>(_layers.size()); }
    bool isTop(const QObject* owner) const;
    // False when nothing is open; else takes the top entry off and closes it.
    bool dismissTop();
    // Closes entries from the most recent to the oldest.
    void dismissAll();

    void showToast(LayerToast toast);
    void dismissToast(const QString& id);
    // Oldest first; replaced as a whole on every change.
    const QList<LayerToast>& toasts() const { return _toasts; }

Q_SIGNALS:
    void toastsChanged();
    void layersChanged();

private:
    struct Entry
    {
        const QObject* owner = nullptr;
        std::function<void()> close;
    };

    QList<Entry> _layers;
    QList<LayerToast> _toasts;
    QHash<QString, TimerHandle> _timers;
};

} // namespace tolvik
