#pragma once

#include "models/calls/call_media.h"
#include "widgets/panels/adaptive_panel.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <optional>

namespace tolvik {

// The panel that lets the user pick a screen or window to share: screens
// under "Screens", windows under "Windows", each a grid of 16:9 previews with
// the source's name; "Nothing to share was found." without sources. Tells the
// tapped source by `chosen` and its "Cancel" by `cancelled`.
class ScreenSharePicker : public AdaptivePanel
{
    Q_OBJECT

public:
    static constexpr int kWideWidth = 560;
    static constexpr int kSpacing = 12;
    static constexpr int kMinTileWidth = 180; // with the spacing: 192 a column

    explicit ScreenSharePicker(QList<ScreenShareSource> sources, QWidget* parent = nullptr);

    // Columns of a section grid at `availableWidth`: (width + 12) / 192, rounded up.
    static int columnCount(int availableWidth);
    const QList<ScreenShareSource>& sources() const { return _sources; }

Q_SIGNALS:
    void chosen(const tolvik::ScreenShareSource& source);
    void cancelled();

private:
    struct Parts;
    static Parts makeParts(const QList<ScreenShareSource>& sources);
    ScreenSharePicker(QList<ScreenShareSource> sources, const Parts& parts, QWidget* parent);

    QList<ScreenShareSource> _sources;
};

// Opens the picker over the window of `context` (a widget inside the call
// page) above a black barrier at half opacity, as a bottom sheet on narrow
// windows. Completes once: the chosen source, or none when cancelled, when the
// barrier is tapped or when the window's layers close it; later answers are
// ignored. Without an overlay host it answers none at once.
[[nodiscard]] QCoro::Task<std::optional<ScreenShareSource>> showScreenSharePicker(QWidget* context,
                                                                                 QList<ScreenShareSource> sources);

} // namespace tolvik
