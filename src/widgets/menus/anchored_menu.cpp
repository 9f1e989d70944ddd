#include "widgets/menus/anchored_menu.h"

#include "widgets/common/clear_scroll_area.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/widget_of.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/ui/controls/menu_surface.h"
#include "widgets/panels/resizable_sheet.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr double kAnchoredMenuGap = 6;
constexpr double kAnchoredMenuPointGap = 2;
constexpr int kAnchoredMenuInset = 4;

// Open menus, oldest first: Escape goes to the newest one of a window.
QList<QPointer<AnchoredMenu>>& anchoredMenuStack()
{
    static QList<QPointer<AnchoredMenu>> stack;
    return stack;
}

bool anchoredMenuIsInside(const QWidget* widget, const QWidget* ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

bool anchoredMenuIsMouse(const QEvent* event)
{
    const auto* pointer = dynamic_cast<const QPointerEvent*>(event);
    if (!pointer || !pointer->pointingDevice())
        return true;
    return pointer->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
}

// Catches presses outside an anchored menu that swallows them (menus opened
// at a point and the narrow forms).
class AnchoredMenuBarrier : public QWidget
{
public:
    AnchoredMenuBarrier(std::function<void()> onPress) : _onPress(std::move(onPress))
    {
        setObjectName(QStringLiteral("anchoredMenu.barrier"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (_onPress)
            _onPress();
    }

private:
    std::function<void()> _onPress;
};

} // namespace

// The open menu: the rows in a column that scrolls when the window is too
// short for them, on a menu surface, or in a resizable sheet on narrow windows.
class AnchoredMenu::Panel : public QWidget
{
public:
    enum class Form { popup, touchInPlace, sheet };

    Panel(AnchoredMenu* menu, Form form, double windowHeight, double bottomInset) : _menu(menu), _form(form)
    {
        setObjectName(QStringLiteral("anchoredMenu.panel"));
        setAttribute(Qt::WA_NoSystemBackground);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        _scroll = makeClearScrollArea(QStringLiteral("anchoredMenu.scroll"));
        _column = new QWidget;
        _column->setObjectName(QStringLiteral("anchoredMenu.rows"));
        _column->setAutoFillBackground(false);
        _rowsLayout = new QVBoxLayout(_column);
        _rowsLayout->setContentsMargins(0, 0, 0, 0);
        _rowsLayout->setSpacing(0);
        _scroll->setWidget(_column);
        if (form == Form::sheet) {
            const SheetCorners corners = sheetTopRadius();
            _surface = new MenuSurface(_scroll, corners.topLeft,
                                       QMargins(16, 0, 16, int(std::ceil(bottomInset))));
            const double maxHeight = 0.92 * windowHeight;
            std::optional<double> initial;
            if (menu->_options.sheetHeight == MenuSheetHeight::open)
                initial = 0.6 * windowHeight - bottomInset;
            _sheet = new ResizableSheet(_surface, [guard = QPointer<AnchoredMenu>(menu)] {
                if (guard)
                    guard->close();
            }, maxHeight, initial);
            outer->addWidget(_sheet);
        } else {
            const int inset = form == Form::popup ? kAnchoredMenuInset : 0;
            _surface = new MenuSurface(_scroll, std::nullopt, QMargins(inset, inset, inset, inset));
            outer->addWidget(_surface);
        }
    }

    Form form() const { return _form; }
    ResizableSheet* sheet() const { return _sheet; }

    void setRows(const QList<QWidget*>& rows)
    {
        for (QWidget* old : std::as_const(_rows)) {
            if (old) {
                old->hide();
                old->deleteLater();
            }
        }
        _rows.clear();
        for (QWidget* row : rows) {
            if (!row)
                continue;
            _rowsLayout->addWidget(row);
            _rows.append(row);
        }
        _column->adjustSize();
    }

    QList<QWidget*> rows() const
    {
        QList<QWidget*> shown;
        for (const auto& row : _rows) {
            if (row)
                shown.append(row);
        }
        return shown;
    }

    // The height the rows want at `width`, surface inset included.
    int naturalHeight(int width) const
    {
        if (_sheet)
            return _sheet->sizeHint().height();
        const QMargins m = _surface->layout()->contentsMargins();
        const int inner = std::max(0, width - m.left() - m.right());
        const int rowsHeight = _rowsLayout->hasHeightForWidth() ? _rowsLayout->heightForWidth(inner)
                                                                : _rowsLayout->sizeHint().height();
        return rowsHeight + m.top() + m.bottom();
    }

protected:
    bool event(QEvent* event) override
    {
        // The sheet changed its height (a drag): place it again.
        if (event->type() == QEvent::LayoutRequest && _sheet && _menu && !_relayingOut) {
            _relayingOut = true;
            _menu->layoutPanel();
            _relayingOut = false;
        }
        return QWidget::event(event);
    }

    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        if (_menu && anchoredMenuIsMouse(event))
            _menu->_hoverTimer.cancel();
    }

    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        if (_menu && _menu->_options.openOnHover && _menu->isOpen())
            _menu->startHoverClose();
    }

private:
    QPointer<AnchoredMenu> _menu; // a closed panel may outlive its menu until deleted
    Form _form;
    MenuSurface* _surface = nullptr;
    ResizableSheet* _sheet = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _column = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QList<QPointer<QWidget>> _rows;
    bool _relayingOut = false;
};

namespace {

// The layer a menu of `widget` draws in: the menus' own, or the higher layer its trigger lives in
// (a panel's or a sheet's), where the menu added last draws above that panel and its scrim.
OverlayLayer anchoredMenuLayer(const OverlayHost* host, const QWidget* widget)
{
    for (int index = kOverlayLayerCount - 1; index > int(OverlayLayer::Menus); --index) {
        const QWidget* layer = host->layerWidget(OverlayLayer(index));
        if (layer && layer->isAncestorOf(widget))
            return OverlayLayer(index);
    }
    return OverlayLayer::Menus;
}

// The overlays menus of `widget` go to: its layer scope's, else its window's.
OverlayHost* anchoredMenuOverlays(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* scope = qobject_cast<const LayerScope*>(at))
            return scope->overlays();
    }
    return OverlayHost::forWidget(widget);
}

} // namespace

AnchoredMenu::AnchoredMenu(TriggerBuilder trigger, ItemsBuilder items, AnchoredMenuOptions options, QWidget* parent)
    : QWidget(parent), _triggerBuilder(std::move(trigger)), _itemsBuilder(std::move(items)), _options(std::move(options))
{
    setObjectName(QStringLiteral("anchoredMenu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_triggerBuilder)
        _trigger = _triggerBuilder(*this);
    if (_trigger) {
        layout->addWidget(_trigger);
        _trigger->installEventFilter(this);
        setSizePolicy(_trigger->sizePolicy());
    }
}

AnchoredMenu::~AnchoredMenu()
{
    _hoverTimer.cancel();
    _options.onOpenChanged = nullptr;
    if (_appFilterInstalled)
        qApp->removeEventFilter(this);
    anchoredMenuStack().removeAll(QPointer<AnchoredMenu>(this));
    anchoredMenuStack().removeAll(QPointer<AnchoredMenu>());
    if (_layers)
        _layers->unregister(this);
    delete _barrier;
    delete _panel;
}

void AnchoredMenu::setOptions(AnchoredMenuOptions options)
{
    _options = std::move(options);
    if (isOpen())
        layoutPanel();
}

bool AnchoredMenu::isOpen() const
{
    return _panel != nullptr;
}

QWidget* AnchoredMenu::panel() const
{
    return _panel;
}

QList<QWidget*> AnchoredMenu::rows() const
{
    return _panel ? _panel->rows() : QList<QWidget*>();
}

bool AnchoredMenu::sheetForm() const
{
    return !_options.inPlace && usesSheet(this);
}

bool AnchoredMenu::touchInPlace() const
{
    return _options.inPlace && usesSheet(this);
}

bool AnchoredMenu::swallowsOutsidePresses() const
{
    return _openingPoint.has_value() || sheetForm() || touchInPlace();
}

void AnchoredMenu::open(std::optional<QPoint> at, bool takeFocus)
{
    if (at && _trigger && _trigger->isVisible())
        _openingPoint = _trigger->mapFrom(_trigger->window(), *at);
    else
        _openingPoint.reset();

    if (isOpen()) {
        layoutPanel();
        return;
    }
    OverlayHost* host = anchoredMenuOverlays(this);
    if (!host)
        return;

    _previousFocus = QApplication::focusWidget();
    anchoredMenuStack().removeAll(QPointer<AnchoredMenu>());
    anchoredMenuStack().append(QPointer<AnchoredMenu>(this));
    LayerController* layers = LayerScope::maybeOf(this);
    if (!layers)
        layers = host->layers();
    _layers = layers;
    if (layers)
        layers->registerLayer(this, [self = QPointer<AnchoredMenu>(this)] {
            if (self)
                self->close();
        });

    const OverlayLayer menuLayer = anchoredMenuLayer(host, this);
    const bool narrow = touchInPlace() || sheetForm();
    if (swallowsOutsidePresses()) {
        auto* barrier = new AnchoredMenuBarrier([self = QPointer<AnchoredMenu>(this)] {
            if (self)
                self->close();
        });
        _barrier = barrier;
        host->addOverlay(barrier, menuLayer, OverlayOptions{.fillWindow = true});
    }
    QWidget* layer = host->layerWidget(menuLayer);
    const Panel::Form form = sheetForm() ? Panel::Form::sheet
                                         : (touchInPlace() ? Panel::Form::touchInPlace : Panel::Form::popup);
    _panel = new Panel(this, form, layer->height(), sheetBottomInset(this));
    _panel->installEventFilter(this);
    rebuildRows();
    host->addOverlay(_panel, menuLayer);
    layoutPanel();

    _watchedLayer = host->layerWidget(menuLayer);
    _watchedLayer->installEventFilter(this);
    qApp->installEventFilter(this);
    _appFilterInstalled = true;

    if (_options.onOpenChanged) {
        const auto notify = _options.onOpenChanged;
        notify(true);
    }
    Q_EMIT openChanged(true);

    if (narrow || !takeFocus || _openedByHover)
        return;
    QTimer::singleShot(0, this, [self = QPointer<AnchoredMenu>(this)] {
        if (self && self->isOpen() && !self->focusInsidePanel())
            self->focusFirstRow();
    });
}

void AnchoredMenu::close()
{
    _hoverTimer.cancel();
    _openedByHover = false;
    if (!isOpen())
        return;
    QPointer<QWidget> restore = focusInsidePanel() ? _previousFocus : QPointer<QWidget>();
    _previousFocus.clear();

    anchoredMenuStack().removeAll(QPointer<AnchoredMenu>(this));
    if (_layers)
        _layers->unregister(this);
    _layers.clear();
    if (_appFilterInstalled) {
        qApp->removeEventFilter(this);
        _appFilterInstalled = false;
    }
    if (_watchedLayer)
        _watchedLayer->removeEventFilter(this);
    _watchedLayer.clear();

    Panel* panel = _panel;
    _panel.clear();
    panel->removeEventFilter(this);
    panel->hide();
    panel->deleteLater();
    if (_barrier) {
        _barrier->hide();
        _barrier->deleteLater();
        _barrier.clear();
    }
    _openingPoint.reset();

    if (_options.onOpenChanged) {
        const auto notify = _options.onOpenChanged;
        notify(false);
    }
    Q_EMIT openChanged(false);

    if (restore && restore->isVisible() && restore->window())
        restore->setFocus(Qt::OtherFocusReason);
}

void AnchoredMenu::toggle()
{
    if (isOpen() && _openedByHover) {
        _openedByHover = false;
        _hoverTimer.cancel();
        applyRowFocusability();
        return;
    }
    if (isOpen())
        close();
    else
        open();
}

void AnchoredMenu::refresh()
{
    if (!isOpen())
        return;
    rebuildRows();
    layoutPanel();
}

void AnchoredMenu::rebuildRows()
{
    if (!_panel)
        return;
    QList<QWidget*> rows;
    if (_itemsBuilder)
        rows = _itemsBuilder(*this);
    // A row may have closed the menu while being built.
    if (!_panel) {
        qDeleteAll(rows);
        return;
    }
    _panel->setRows(rows);
    applyRowFocusability();
}

void AnchoredMenu::applyRowFocusability()
{
    if (!_panel)
        return;
    for (QWidget* row : _panel->rows()) {
        auto* control = qobject_cast<QWidget*>(row);
        if (!control)
            continue;
        if (_openedByHover) {
            if (control->focusPolicy() != Qt::NoFocus) {
                control->setProperty("tolvikMenuFocusPolicy", int(control->focusPolicy()));
                control->setFocusPolicy(Qt::NoFocus);
            }
        } else if (const QVariant saved = control->property("tolvikMenuFocusPolicy"); saved.isValid()) {
            control->setFocusPolicy(Qt::FocusPolicy(saved.toInt()));
            control->setProperty("tolvikMenuFocusPolicy", QVariant());
        }
    }
}

void AnchoredMenu::layoutPanel()
{
    if (!_panel || !_trigger)
        return;
    QWidget* layer = _panel->parentWidget();
    if (!layer)
        return;
    const QSizeF bounds = layer->size();
    QWidget* window = _trigger->window();
    if (_panel->form() == Panel::Form::sheet) {
        // Pinned to the bottom edge across the full width.
        const int height = std::min<int>(_panel->naturalHeight(int(bounds.width())), int(bounds.height()));
        _panel->setGeometry(0, int(bounds.height()) - height, int(bounds.width()), height);
        return;
    }

    QRectF anchor;
    MenuSide side = _options.side;
    MenuAlign align = _options.align;
    double gap = kAnchoredMenuGap;
    double width = _options.width;
    if (_openingPoint) {
        anchor = QRectF(QPointF(layer->mapFrom(window, _trigger->mapTo(window, *_openingPoint))), QSizeF(0, 0));
        side = MenuSide::right;
        align = MenuAlign::start;
        gap = kAnchoredMenuPointGap;
    } else {
        anchor = QRectF(QPointF(layer->mapFrom(window, _trigger->mapTo(window, QPoint(0, 0)))), QSizeF(_trigger->size()));
        if (_options.matchAnchorWidth)
            width = _trigger->width();
    }
    width = std::max(0.0, std::min(width, bounds.width() - 2 * kMenuEdgeMargin));
    double maxHeight = std::max(0.0, bounds.height() - 2 * kMenuEdgeMargin);
    if (touchInPlace())
        maxHeight = std::min(maxHeight, bounds.height() / 2);
    const int w = int(width);
    const double height = std::min<double>(_panel->naturalHeight(w), maxHeight);
    const QSizeF size(w, height);
    const QPointF topLeft = placeMenu(anchor, size, bounds, side, align, gap);
    _panel->setGeometry(QRect(topLeft.toPoint(), size.toSize()));
}

bool AnchoredMenu::focusInsidePanel() const
{
    return _panel && anchoredMenuIsInside(QApplication::focusWidget(), _panel);
}

void AnchoredMenu::focusFirstRow()
{
    const QList<QWidget*> focusable = focusableRows();
    if (!focusable.isEmpty())
        focusable.first()->setFocus(Qt::TabFocusReason);
}

QList<QWidget*> AnchoredMenu::focusableRows() const
{
    QList<QWidget*> focusable;
    if (!_panel)
        return focusable;
    const auto takes = [](const QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    // A row that holds its own controls (a search field and options) offers those.
    for (QWidget* row : _panel->rows()) {
        if (takes(row)) {
            focusable.append(row);
            continue;
        }
        for (QWidget* inner : row->findChildren<QWidget*>()) {
            if (takes(inner) && !(inner->parentWidget() && inner->parentWidget()->focusProxy() == inner))
                focusable.append(inner);
        }
    }
    return focusable;
}

void AnchoredMenu::moveFocus(int step)
{
    const QList<QWidget*> focusable = focusableRows();
    if (focusable.isEmpty())
        return;
    QWidget* current = QApplication::focusWidget();
    int index = -1;
    for (int i = 0; i < focusable.size(); ++i) {
        if (anchoredMenuIsInside(current, focusable[i]))
            index = i;
    }
    const int next = index < 0 ? (step > 0 ? 0 : int(focusable.size()) - 1)
                               : std::clamp(index + step, 0, int(focusable.size()) - 1);
    focusable[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void AnchoredMenu::startHoverClose()
{
    _hoverTimer.cancel();
    _hoverTimer = Scheduler::instance().singleShot(kHoverCloseMs, [self = QPointer<AnchoredMenu>(this)] {
        if (self)
            self->close();
    });
}

bool AnchoredMenu::isTopMenu() const
{
    const QWidget* ownWindow = window();
    const auto& stack = anchoredMenuStack();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (*it && (*it)->window() == ownWindow)
            return it->data() == this;
    }
    return false;
}

bool AnchoredMenu::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == _trigger) {
        if (_options.openOnHover && type == QEvent::Enter && anchoredMenuIsMouse(event)) {
            _hoverTimer.cancel();
            if (!isOpen() && !sheetForm()) {
                _openedByHover = true;
                open(std::nullopt, false);
                applyRowFocusability();
            }
        } else if (_options.openOnHover && type == QEvent::Leave && isOpen()) {
            startHoverClose();
        }
        return false;
    }
    if (watched == _watchedLayer) {
        if (type == QEvent::Resize)
            QTimer::singleShot(0, this, [self = QPointer<AnchoredMenu>(this)] {
                if (self)
                    self->layoutPanel();
            });
        return false;
    }
    if (!isOpen())
        return false;
    QWidget* const target = widgetOf(watched);
    if (!target)
        return false;

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (anchoredMenuIsInside(target, _panel) || anchoredMenuIsInside(target, _barrier))
            return false;
        // Presses in a menu opened later (a picker inside a row) belong to it.
        if (!isTopMenu())
            return false;
        if (swallowsOutsidePresses())
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (_trigger && _trigger->isVisible()) {
            const QRect triggerRect(_trigger->mapToGlobal(QPoint(0, 0)), _trigger->size());
            if (triggerRect.contains(mouse->globalPosition().toPoint()))
                return false;
        }
        close();
        return false;
    }
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (target->window() != window() || !isTopMenu())
            return false;
        // A panel opened over the menu closes before it.
        if (_layers && !_layers->isTop(this))
            return false;
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // From outside (a menu opened by a click leaves the focus on its trigger) Down enters
        // at the first row and Up at the last, as in every desktop menu.
        if (key->key() == Qt::Key_Down) {
            moveFocus(1);
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            moveFocus(-1);
            return true;
        }
    }
    return false;
}

} // namespace tolvik

#include "moc_anchored_menu.cpp"
