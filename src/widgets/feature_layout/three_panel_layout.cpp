#include "widgets/feature_layout/three_panel_layout.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/feature_layout/panel_header_row.h"
#include "widgets/menus/rail_select.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/resizable_sheet.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/show_list_button.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace tolvik {
namespace {

constexpr char32_t kThreePanelHideListGlyph = 0xE21C;

enum class ThreePanelEdge { none, left, right };

// A column on the column surface, its border on the inner edge (desktop only).
class ThreePanelColumn : public QWidget
{
public:
    explicit ThreePanelColumn(QWidget* parent) : QWidget(parent)
    {
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }
    void setEdge(ThreePanelEdge edge, bool surface)
    {
        if (edge == _edge && surface == _surface)
            return;
        _edge = edge;
        _surface = surface;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        if (_surface)
            painter.fillRect(rect(), tokens.colors.systemBackground);
        if (_edge == ThreePanelEdge::none || !isDesktopWidth(this))
            return;
        const double line = appPaneBorderWidth(devicePixelRatioF(), tokens.spacing.borderWidthHairline);
        const double x = _edge == ThreePanelEdge::left ? 0 : width() - line;
        painter.fillRect(QRectF(x, 0, line, height()), appPaneBorderColor(tokens));
    }

private:
    ThreePanelEdge _edge = ThreePanelEdge::none;
    bool _surface = true;
};

// The filters panel in the narrow window's sheet, 8 points under the sheet's top.
QWidget* threePanelFiltersSheet(QWidget* panel, QWidget* window, std::function<void()> onDragClosed)
{
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(panel);
    const double windowHeight = window ? window->height() : 600;
    return new ResizableSheet(holder, std::move(onDragClosed), 0.92 * windowHeight, 0.6 * windowHeight);
}

// The 6-point strip on the list column's right edge that resizes it.
class ThreePanelResizeHandle : public QWidget
{
public:
    ThreePanelResizeHandle(std::function<int()> startWidth, std::function<void(double)> onDrag, QWidget* parent)
        : QWidget(parent), _startWidth(std::move(startWidth)), _onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("three-panel-resize-handle"));
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        _origin = event->globalPosition().x();
        _from = _startWidth();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (_origin && _onDrag)
            _onDrag(_from + (event->globalPosition().x() - *_origin));
    }
    void mouseReleaseEvent(QMouseEvent*) override { _origin.reset(); }

private:
    std::function<int()> _startWidth;
    std::function<void(double)> _onDrag;
    std::optional<double> _origin;
    int _from = 0;
};

bool threePanelBoxContains(const QWidget* box, const QPoint& globalPos)
{
    if (!box || !box->isVisible())
        return false;
    const QPoint p = box->mapFromGlobal(globalPos);
    // The edges count as inside.
    return p.x() >= 0 && p.y() >= 0 && p.x() <= box->width() && p.y() <= box->height();
}

} // namespace

ThreePanelLayout::ThreePanelLayout(ThreePanelConfig config, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("three-panel-layout"));
    setFocusPolicy(Qt::ClickFocus);

    auto* list = new ThreePanelColumn(this);
    list->setObjectName(QStringLiteral("three-panel-list"));
    _list = list;
    auto* listLayout = new QVBoxLayout(_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    _toggle = new PanelFiltersToggle(false, 0);
    connect(_toggle, &PanelFiltersToggle::tapped, this, [this] {
        if (_config.onFiltersOpenChanged)
            _config.onFiltersOpenChanged(!_config.filtersOpen);
    });
    _toggle->setObjectName(QStringLiteral("three-panel-filters-toggle"));
    _hideList = new AppIconButton(kThreePanelHideListGlyph, QStringLiteral("Hide the list"));
    _hideList->setObjectName(QStringLiteral("three-panel-hide-list"));
    _hideList->setBoxSize(32);
    connect(_hideList, &AppInteraction::tapped, this, [this] {
        if (_config.onListCollapsedChanged)
            _config.onListCollapsedChanged(true);
    });
    _header = new PanelHeaderRow(QString(), nullptr, {}, false, _list);
    listLayout->addWidget(_header);
    _listBody = new QWidget(_list);
    auto* bodyLayout = new QVBoxLayout(_listBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _listStack = new QStackedWidget(_listBody);
    bodyLayout->addWidget(_listStack);
    listLayout->addWidget(_listBody, 1);

    auto* detail = new ThreePanelColumn(this);
    detail->setObjectName(QStringLiteral("three-panel-detail"));
    _detail = detail;
    auto* detailLayout = new QVBoxLayout(_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    _detailStack = new QStackedWidget(_detail);
    detailLayout->addWidget(_detailStack);

    _handle = new ThreePanelResizeHandle([this] { return _list->width(); },
                                         [this](double width) {
                                             if (_config.onListWidthChanged)
                                                 _config.onListWidthChanged(width);
                                         },
                                         this);
    _handle->hide();

    _follower = new WindowResizeFollower(this);
    connect(_follower, &WindowResizeFollower::windowResized, this, [this] {
        relayout();
        scheduleSheetSync();
    });

    _config.navigator = nullptr;
    setConfig(std::move(config));
}

ThreePanelLayout::~ThreePanelLayout()
{
    if (_watchingOutside)
        qApp->removeEventFilter(this);
    // A sheet still open goes with the layout.
    if (_sheetRoute) {
        _sheetRoute->disconnect(this);
        _sheetRoute->dismiss();
    }
}

void ThreePanelLayout::setConfig(ThreePanelConfig config)
{
    ThreePanelConfig previous = std::move(_config);
    _config = std::move(config);
    apply(&previous);
}

bool ThreePanelLayout::desktop() const
{
    return isDesktopWidth(this);
}

bool ThreePanelLayout::collapsed() const
{
    return desktop() && _config.listCollapsed && !_config.showSurface && _config.detail;
}

bool ThreePanelLayout::listVisible() const
{
    return !collapsed() && (desktop() || !_config.detail);
}

bool ThreePanelLayout::detailVisible() const
{
    return !_config.showSurface && (desktop() || _config.detail);
}

bool ThreePanelLayout::headerShown() const
{
    return !(_config.showSurface && _config.surfaceOwnsHeader);
}

void ThreePanelLayout::apply(const ThreePanelConfig* previous)
{
    // Widgets named before and not any more are deleted; named ones are kept.
    const std::set<QWidget*> kept{_config.navigator, _config.surface,      _config.detail,
                                  _config.emptyState, _config.viewSwitcher};
    std::set<QWidget*> keptActions(_config.actions.begin(), _config.actions.end());
    if (previous) {
        for (QWidget* old : {previous->navigator, previous->surface, previous->detail, previous->emptyState,
                             previous->viewSwitcher})
            if (old && !kept.count(old) && !keptActions.count(old)) {
                old->hide();
                old->setParent(nullptr);
                old->deleteLater();
            }
    }
    for (QWidget* w : {_config.navigator, _config.surface})
        if (w && _listStack->indexOf(w) < 0)
            _listStack->addWidget(w);
    for (QWidget* w : {_config.detail, _config.emptyState})
        if (w && _detailStack->indexOf(w) < 0)
            _detailStack->addWidget(w);
    QWidget* body = _config.showSurface ? _config.surface : _config.navigator;
    if (body)
        _listStack->setCurrentWidget(body);
    QWidget* shownDetail = _config.detail ? _config.detail : _config.emptyState;
    if (shownDetail)
        _detailStack->setCurrentWidget(shownDetail);

    _toggle->setOpen(_config.filtersOpen);
    _toggle->setActiveCount(_config.activeFilterCount);
    updateHeader();
    if (previous) {
        // Old actions no longer listed go (the header deletes them).
    }
    relayout();
    scheduleSheetSync();
}

void ThreePanelLayout::updateHeader()
{
    const bool shown = headerShown();
    _header->setVisible(shown);
    _header->setTitle(_config.title);
    _header->setBanded(_config.showSurface);
    // The view switcher sits right after the title.
    if (_config.viewSwitcher) {
        auto* row = static_cast<QBoxLayout*>(_header->layout());
        if (row->indexOf(_config.viewSwitcher) < 0)
            row->insertWidget(1, _config.viewSwitcher, 0, Qt::AlignVCenter);
        _config.viewSwitcher->show();
    }
    QList<QWidget*> actions = _config.actions;
    // Always listed (so the header keeps it), shown only while it is offered.
    const bool offerHide = desktop() && _config.detail && !_config.showSurface;
    actions.append(_hideList);
    actions.append(_toggle);
    _header->setActions(actions);
    _hideList->setVisible(offerHide);
    _toggle->show();
}

void ThreePanelLayout::updateRail()
{
    const bool wanted = desktop() && _config.filtersOpen;
    if (!wanted) {
        if (_rail) {
            _rail->hide();
            _rail->deleteLater();
            _rail = nullptr;
        }
        return;
    }
    if (!_rail) {
        auto* rail = new ThreePanelColumn(_list);
        rail->setEdge(ThreePanelEdge::left, true);
        rail->setObjectName(QStringLiteral("three-panel-filters-rail"));
        auto* layout = new QVBoxLayout(rail);
        layout->setContentsMargins(0, 0, 0, 0);
        if (_config.filtersPanel)
            if (QWidget* panel = _config.filtersPanel())
                layout->addWidget(panel);
        _rail = rail;
    }
    const int w = int(std::round(_config.listWidth));
    const int top = headerShown() ? _listBody->y() : kHeaderHeight;
    _rail->setGeometry(_list->width() - std::min(w, _list->width()), top, std::min(w, _list->width()),
                       std::max(0, _list->height() - top));
    _rail->show();
    _rail->raise();
}

void ThreePanelLayout::relayout()
{
    const bool isDesktop = desktop();
    if (isDesktop != _lastDesktop) {
        _lastDesktop = isDesktop;
        updateHeader();
    }
    const bool showList = listVisible();
    const bool showDetail = detailVisible();
    auto* list = static_cast<ThreePanelColumn*>(_list);
    list->setEdge(isDesktop && _config.showSurface ? ThreePanelEdge::none : ThreePanelEdge::right,
                  !(isDesktop && _config.showSurface));
    int listWidth = 0;
    if (showList) {
        const bool fills = !isDesktop || _config.showSurface || !showDetail;
        listWidth = fills ? width() : std::min(width(), int(std::round(_config.listWidth)));
        _list->setGeometry(0, 0, listWidth, height());
    }
    // Hidden columns stay alive with their state (scroll positions, edits).
    _list->setVisible(showList);
    if (showDetail)
        _detail->setGeometry(showList ? listWidth : 0, 0, width() - (showList ? listWidth : 0), height());
    _detail->setVisible(showDetail);
    const bool resizable = showList && showDetail && isDesktop && !_config.showSurface && _config.onListWidthChanged;
    _handle->setVisible(resizable);
    if (resizable) {
        _handle->setGeometry(listWidth - 3, 0, 6, height());
        _handle->raise();
    }
    ShowListScope::set(_detail, collapsed() ? std::function<void()>([this] {
        if (_config.onListCollapsedChanged)
            _config.onListCollapsedChanged(false);
    })
                                            : std::function<void()>());
    if (_list->layout())
        _list->layout()->activate();
    updateRail();
    updateOutsideWatch();
}

void ThreePanelLayout::updateOutsideWatch()
{
    const bool want = _config.filtersOpen && _config.showSurface && desktop();
    if (want == _watchingOutside)
        return;
    _watchingOutside = want;
    if (want)
        qApp->installEventFilter(this);
    else {
        qApp->removeEventFilter(this);
        _dismissPointer.reset();
    }
}

bool ThreePanelLayout::pressDismissesRail(const QPoint& globalPos) const
{
    if (!(_config.filtersOpen && _config.showSurface && desktop()))
        return false;
    // Not while another route lies above the layout's.
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(this);
    PanelRoute* own = PanelRoute::of(this);
    if (!routes.isEmpty() && routes.last() != own)
        return false;
    return !threePanelBoxContains(_rail, globalPos) && !threePanelBoxContains(_toggle, globalPos);
}

bool ThreePanelLayout::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* target = qobject_cast<QWidget*>(watched);
    // Presses inside the row only, seen once (at the widget that got them).
    if (!target || target->isWindow() || !(target == this || isAncestorOf(target)))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int pointer = int(mouse->button());
    if (type == QEvent::MouseButtonPress) {
        if (pressDismissesRail(mouse->globalPosition().toPoint()))
            _dismissPointer = pointer;
        else
            _dismissPointer.reset();
    } else if (_dismissPointer && *_dismissPointer == pointer) {
        _dismissPointer.reset();
        // The press still acts on what it hit.
        if (_config.filtersOpen && _config.onFiltersOpenChanged) {
            auto callback = _config.onFiltersOpenChanged;
            QTimer::singleShot(0, this, [callback] { callback(false); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ThreePanelLayout::keyPressEvent(QKeyEvent* event)
{
    bool handled = _config.onKeyEvent ? _config.onKeyEvent(event) : false;
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && _config.filtersOpen && desktop()) {
        if (_config.onFiltersOpenChanged)
            _config.onFiltersOpenChanged(false);
        handled = true;
    }
    event->setAccepted(handled);
    if (!handled)
        QWidget::keyPressEvent(event);
}

void ThreePanelLayout::scheduleSheetSync()
{
    if (_syncScheduled)
        return;
    _syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _syncScheduled = false;
        syncSheet();
    });
}

void ThreePanelLayout::syncSheet()
{
    const bool isDesktop = desktop();
    if (!isDesktop && _config.filtersOpen && !_sheetOpen) {
        _sheetOpen = true;
        QWidget* panel = _config.filtersPanel ? _config.filtersPanel() : nullptr;
        if (!panel)
            panel = new QWidget();
        auto routeHolder = std::make_shared<QPointer<PanelRoute>>();
        QWidget* sheet = threePanelFiltersSheet(panel, window(), [routeHolder] {
            if (*routeHolder)
                (*routeHolder)->requestDismiss();
        });
        PanelRouteOptions options;
        options.presentation = PanelPresentation::bottomSheet;
        options.title = _config.filtersSheetTitle;
        options.sheetMaxFraction = 0.92;
        PanelRoute* route = PanelRoute::open(this, sheet, options);
        *routeHolder = route;
        _sheetRoute = route;
        if (!route || route->isFinished()) {
            onSheetFinished();
            return;
        }
        connect(route, &PanelRoute::finished, this, &ThreePanelLayout::onSheetFinished);
        return;
    }
    if (_sheetOpen && (isDesktop || !_config.filtersOpen)) {
        _sheetOpen = false;
        if (PanelRoute* route = _sheetRoute)
            route->dismiss();
    }
}

void ThreePanelLayout::onSheetFinished()
{
    _sheetOpen = false;
    _sheetRoute = nullptr;
    if (_config.filtersOpen && _config.onFiltersOpenChanged)
        _config.onFiltersOpenChanged(false);
}

void ThreePanelLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ThreePanelLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follower->follow();
    relayout();
    scheduleSheetSync();
    // Takes the keys when first shown, unless something inside already has focus.
    if (!_focusedOnce) {
        _focusedOnce = true;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    }
}

} // namespace tolvik
