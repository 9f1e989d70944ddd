#pragma once

#include "widgets/panels/panel_route.h"

#include <qcoro/qcorotask.h>

#include <QMargins>

#include <any>
#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

struct AdaptivePanelOptions
{
    bool barrierDismissible = true;
    Qt::Alignment wideAlignment = Qt::AlignCenter;
    QMargins wideInsetPadding{40, 40, 40, 40};
    bool followContentSize = false; // placed again whenever the panel's content asks for another size
};

// Builds the panel's control (as a rule an AdaptivePanel) for its route; the
// panel's buttons end it with route.close(value) or route.dismiss().
using PanelBuilder = std::function<QWidget*(PanelRoute& route)>;

// Opens the panel over the window of `context`: a bottom sheet below 768
// points of window width, a dialog from 768 on.
PanelRoute* openAdaptivePanel(QWidget* context, const PanelBuilder& builder, AdaptivePanelOptions options = {});

// The value the panel closes with; none when it was dismissed or closed with
// a value of another type.
template<typename T>
[[nodiscard]] QCoro::Task<std::optional<T>> showAdaptivePanel(QWidget* context, PanelBuilder builder,
                                                              AdaptivePanelOptions options = {})
{
    PanelRoute* route = openAdaptivePanel(context, builder, options);
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const T* typed = std::any_cast<T>(&*value))
        co_return *typed;
    co_return std::nullopt;
}

} // namespace tolvik
