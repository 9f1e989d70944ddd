#pragma once

#include "utils/async/completer.h"
#include "widgets/common/layer_controller.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

namespace tolvik {

class AdaptivePanel;

enum class PanelPresentation { bottomSheet, dialog, sideSheet };

struct PanelRouteOptions
{
    // A click on the barrier (and a drag on a sheet) dismisses the panel.
    bool barrierDismissible = true;
    Qt::Alignment wideAlignment = Qt::AlignCenter;
    QMargins wideInsetPadding{40, 40, 40, 40};
    // Absent: a bottom sheet below 768 points of window width, else a dialog.
    std::optional<PanelPresentation> presentation;
    int sideSheetWidth = 390;
    // A side sheet sliding in from the left edge instead of the right.
    bool sideSheetFromLeft = false;
    // The side sheet's width as a share of the window's; sideSheetWidth when absent.
    std::optional<double> sideSheetWidthFraction;
    // A bottom sheet of content other than an AdaptivePanel stays within
    // these fractions of the window height.
    double sheetMinFraction = 0;
    double sheetMaxFraction = 1;
    // The accessible name of the route.
    QString title;
    // Absent: the theme's scrim (black at half for side sheets).
    std::optional<QColor> barrierColor;
    // A dialog or sheet whose content grows or shrinks is placed again at its new size.
    bool followContentSize = false;
    // Set: places a dialog from its real size (margins and all) within the
    // route's area, e.g. beside a control like a menu; called on every placing.
    std::function<QRect(const QSize& natural, const QRect& area)> placeDialog;
};

// One modal layer in the window's OverlayHost holding one panel: its barrier,
// its place (bottom sheet, dialog or side sheet), Escape and the focus it
// gives back to what had it before. It finishes once, with a value or none,
// and then deletes itself.
class PanelRoute : public QWidget
{
    Q_OBJECT

public:
    // Opens `content` over the window of `context`. Without an OverlayHost in
    // that window the route finishes at once with none.
    static PanelRoute* open(QWidget* context, QWidget* content, PanelRouteOptions options = {});
    // The route that `inside` is shown in, or nullptr.
    static PanelRoute* of(const QWidget* inside);
    // Open routes of the window of `widget`, bottom to top.
    static QList<PanelRoute*> openRoutes(const QWidget* widget);

    ~PanelRoute() override;

    // Finishes with `value`.
    void close(std::any value);
    // Finishes with none.
    void dismiss();
    // What Escape, the barrier and a drag ask for; refused while not dismissible.
    bool requestDismiss();
    // While false (a confirmation at work, a one-time secret) nothing but close() ends the route.
    void setDismissible(bool dismissible);
    bool isDismissible() const { return _dismissible; }
    bool isFinished() const { return _finished; }

    PanelPresentation presentation() const { return _presentation; }
    QWidget* content() const { return _content; }
    // Puts the panel's control into the route (once; the route owns it).
    void setContent(QWidget* content);
    const PanelRouteOptions& options() const { return _options; }
    // 0..1 of the side sheet's 300 ms slide in from the right.
    double slideProgress() const { return _slide.value(); }
    // Ends the slide-in at once (still pictures).
    void settleSlide() { _slide.jumpTo(1); }
    // The panel's place in the route, in route coordinates.
    QRect contentPlacement() const;

    // Completes once the route finishes: the value it closed with, or none.
    [[nodiscard]] QCoro::Task<std::optional<std::any>> result() const;

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PanelRoute(PanelRouteOptions options, PanelPresentation presentation);
    void finish(std::optional<std::any> value);
    void place();
    void registerLayer();

    QWidget* _content = nullptr;
    PanelRouteOptions _options;
    PanelPresentation _presentation;
    bool _dismissible = true;
    bool _finished = false;
    QPointer<QWidget> _trigger;
    QPointer<LayerController> _layers;
    Completer<std::optional<std::any>> _completer;
    AppTransition _slide;
    std::optional<int> _dragStartY;
    int _dragOffset = 0;
};

} // namespace tolvik
