#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>

namespace tolvik {

// Overlay layers from bottom to top.
enum class OverlayLayer { Menus, Panels, Sheets, Toasts, Banners, Celebrations, Gates };
inline constexpr int kOverlayLayerCount = static_cast<int>(OverlayLayer::Gates) + 1;

struct OverlayOptions
{
    // Stretch the overlay over the whole window and keep it so.
    bool fillWindow = false;
    // Take every click on the window while shown, not only those on the overlay.
    bool blocksInput = false;
    // Dim what lies under the layer (implies blocksInput).
    bool scrim = false;
};

class LayerController;
class OverlayLayerWidget;

// One per window: a transparent layer over the window's content that holds
// overlays in a fixed stacking order. It follows the window's size and lets
// mouse events through wherever no overlay is shown.
class OverlayHost : public QWidget
{
    Q_OBJECT

public:
    // Covers `window` (usually a top-level window) and stays on top of its children.
    explicit OverlayHost(QWidget* window);
    ~OverlayHost() override;

    // The host of the window that `widget` belongs to, or nullptr.
    static OverlayHost* forWidget(const QWidget* widget);

    // Reparents `overlay` into `layer` and shows it. The host owns it from then
    // on; delete or hide it to take it away.
    void addOverlay(QWidget* overlay, OverlayLayer layer, OverlayOptions options = {});

    QWidget* layerWidget(OverlayLayer layer) const;
    static QString layerName(OverlayLayer layer);
    // Overlays shown in `layer`, bottom to top.
    QList<QWidget*> overlays(OverlayLayer layer) const;
    bool hasVisibleOverlays() const;
    // The window's stack of open layers (menus, panels, sheets): Escape closes the top one.
    LayerController* layers() const { return _layerController; }
    // Where the host takes mouse events, in host coordinates.
    QRegion inputRegion() const { return _inputRegion; }

Q_SIGNALS:
    // A click on an input-blocking layer that missed its overlays (menus and
    // sheets close on it).
    void backgroundPressed(tolvik::OverlayLayer layer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayLayerWidget;

    void updateInputRegion();
    void followWindow();
    OverlayOptions optionsFor(const QWidget* overlay) const;
    void forgetOverlay(QObject* overlay);

    QPointer<QWidget> _window;
    LayerController* _layerController = nullptr;
    std::array<OverlayLayerWidget*, kOverlayLayerCount> _layers{};
    QHash<const QObject*, OverlayOptions> _options;
    QRegion _inputRegion;
    bool _updating = false;
    bool _followsTheme = false;
};

} // namespace tolvik
