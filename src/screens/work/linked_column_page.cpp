#include "screens/work/linked_column_page.h"

#include "core/layout/pane_width.h"
#include "core/theme/theme_controller.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/sharing/access_pane_target.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/work/hosted_primary.h"
#include "screens/work/linked_column_scope.h"
#include "screens/work/linked_column_views.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/work/linked_column_item_actions.h"
#include "widgets/work/linked_pane.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// The column's left border over its body.
class LinkedColumnFrame : public QWidget
{
public:
    explicit LinkedColumnFrame(QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), panelBandColor());
        painter.fillRect(QRectF(0, 0, appPaneBorderWidth(this), height()), appPaneBorderColor(currentTokens()));
    }
};

QWidget* linkedColumnWrapped(QWidget* view, LinkedColumnScope::Opener open)
{
    auto* scope = new LinkedColumnScope(view, std::move(open), false);
    return scope;
}

} // namespace

LinkedColumnPage::LinkedColumnPage(StateContainer& state, LinkedColumnPageConfig config, QWidget* parent)
    : QWidget(parent), _state(state), _config(std::move(config))
{
    setObjectName(QStringLiteral("linked-column-page"));
    visit();
    _bodyState = new LinkedColumnStateScope(columnState());
    QWidget* primary = _config.body ? _config.body(columnState()) : nullptr;
    _bodyState->setChild(primary);
    _bodyScope = linkedColumnWrapped(_bodyState, {});
    _bodyScope->setParent(this);
    _bodyScope->setObjectName(QStringLiteral("linked-column-primary"));
    if (_config.controller)
        _controllerConnection = connect(_config.controller, &LinkedColumnController::changed, this,
                                        [this] { onColumnChanged(); });
    listen(state.read(accessPaneTargetProvider), this, [this](const auto&) { relayout(); });
    listen(state.read(paneWidthProvider), this, [this](const auto&) { relayout(); });
    relayout();
}

LinkedColumnPage::~LinkedColumnPage()
{
    if (_inset == 0)
        return;
    // The next page may already own the inset: clear it only while it is still this page's.
    QPointer<StateContainer> container(&_state);
    const void* owner = this;
    QTimer::singleShot(0, container.data(), [container, owner] {
        if (!container)
            return;
        auto& inset = container->read(linkedColumnInsetProvider);
        if (inset.state() && inset.state()->owner == owner)
            inset.setState(std::nullopt);
    });
}

LinkedColumnState LinkedColumnPage::columnState() const
{
    LinkedColumnState state;
    state.available = _layout.available;
    state.open = _layout.open;
    state.inlineColumn = _layout.inlineColumn;
    QPointer<LinkedColumnPage> self(const_cast<LinkedColumnPage*>(this));
    state.onToggle = [self] {
        if (self)
            self->toggle();
    };
    if (_layout.offersAccess)
        state.onShowAccess = [self] {
            if (self)
                self->showAccess();
        };
    return state;
}

PanelRoute* LinkedColumnPage::sheet() const
{
    return _sheet.data();
}

QWidget* LinkedColumnPage::column() const
{
    return _column && _layout.inlineColumn ? static_cast<QWidget*>(_column) : nullptr;
}

void LinkedColumnPage::setOpened(std::optional<LinkedColumnOpened> opened)
{
    if (_openedWrap) {
        _openedWrap->hide();
        _openedWrap->deleteLater();
        _openedWrap = nullptr;
    }
    _opened = std::move(opened);
    relayout();
}

void LinkedColumnPage::setSubject(LinkedColumnController* controller, const QString& subjectKey)
{
    if (controller != _config.controller) {
        disconnect(_controllerConnection);
        _config.controller = controller;
        if (controller)
            _controllerConnection = connect(controller, &LinkedColumnController::changed, this,
                                            [this] { onColumnChanged(); });
    }
    _config.subjectKey = subjectKey;
    visit();
    relayout();
}

void LinkedColumnPage::setAccessTarget(std::optional<AccessTarget> target)
{
    const bool same = target.has_value() == _config.accessTarget.has_value()
                      && (!target || target->key() == _config.accessTarget->key());
    if (same)
        return;
    // The shared target named the old one: withdraw it before it changes.
    hideAccess();
    _config.accessTarget = std::move(target);
    relayout();
}

void LinkedColumnPage::setColumnEnabled(bool enabled)
{
    if (enabled == _config.enabled)
        return;
    _config.enabled = enabled;
    relayout();
}

void LinkedColumnPage::setHeaderRoom(int width)
{
    if (width == _headerRoom)
        return;
    _headerRoom = width;
    relayout();
}

void LinkedColumnPage::visit()
{
    if (!_config.controller)
        return;
    std::optional<LinkedColumnItem> pending;
    if (HostedPrimary* host = HostedPrimary::maybeOf(this))
        pending = host->takePending(_config.subjectKey);
    _config.controller->visit(_config.subjectKey, std::move(pending));
}

void LinkedColumnPage::onColumnChanged()
{
    if (_config.controller && (_config.controller->item() || _config.controller->visible() == false))
        hideAccess();
    relayout();
}

bool LinkedColumnPage::accessShared() const
{
    const std::optional<AccessTarget>& shared = _state.read(accessPaneTargetProvider).state();
    return _config.accessTarget && shared && shared->key() == _config.accessTarget->key();
}

void LinkedColumnPage::relayout()
{
    const QWidget* win = window();
    const double windowWidth = win ? win->width() : width();
    const PaneWidthNotifier& widths = _state.read(paneWidthProvider);
    LinkedColumnLayoutFacts facts;
    facts.enabled = _config.enabled && _config.controller;
    facts.offerWhenNarrow = _config.offerWhenNarrow;
    facts.desktop = isDesktopWidth(this);
    facts.availableWidth = width();
    facts.preferredWidth = widths.widthFor(PaneWidth::sidePanel(), windowWidth, false);
    facts.columnWidth = widths.widthFor(PaneWidth::sidePanel(), windowWidth, true);
    if (_config.controller) {
        facts.visible = _config.controller->visible();
        facts.hasItem = _config.controller->item().has_value();
    }
    facts.hasOpened = _opened.has_value();
    facts.hasAccessTarget = _config.accessTarget.has_value();
    facts.showsAccess = accessShared();
    facts.headerRoom = _headerRoom;
    _layout = linkedColumnLayout(facts);

    setInset(_layout.inset);
    if (!_headerBuilt || _headerAvailable != _layout.available || _headerOpen != _layout.open)
        rebuildHeader();
    _bodyState->setState(columnState());
    if (auto* scope = dynamic_cast<LinkedColumnScope*>(_bodyScope.data())) {
        QPointer<LinkedColumnController> controller(_config.controller);
        if (_layout.available && !_layout.sheetMode)
            scope->setOpener([controller](const LinkedColumnItem& item, bool) {
                if (controller)
                    controller->open(item);
            });
        else
            scope->setOpener({});
    }
    syncColumnBody();
    placeLayers();
    syncSheetBody();
}

void LinkedColumnPage::rebuildHeader()
{
    _headerBuilt = true;
    _headerAvailable = _layout.available;
    _headerOpen = _layout.open;
    QWidget* next = _config.header ? _config.header(columnState()) : nullptr;
    // A page that keeps its header and only updates it answers the same one.
    if (_header && _header != next) {
        _header->hide();
        _header->deleteLater();
    }
    _header = next;
    if (_header) {
        _header->setParent(this);
        _header->show();
    }
}

void LinkedColumnPage::placeLayers()
{
    const int w = width();
    const int h = height();
    const int columnWidth = static_cast<int>(_layout.inlineColumn ? _layout.inset : 0);
    if (_bodyScope)
        _bodyScope->setGeometry(0, kHeaderHeight, std::max(0, w - columnWidth), std::max(0, h - kHeaderHeight));
    if (_header)
        _header->setGeometry(0, 0, static_cast<int>(std::max(0.0, _layout.headerWidth)), kHeaderHeight);
    if (_column) {
        _column->setVisible(_layout.inlineColumn);
        if (_layout.inlineColumn) {
            const int top = _layout.covers ? 0 : kHeaderHeight;
            _column->setGeometry(w - columnWidth, top, columnWidth, std::max(0, h - top));
            _column->raise();
        }
    }
}

QWidget* LinkedColumnPage::makeList(const QString& key)
{
    QPointer<LinkedColumnController> controller(_config.controller);
    LinkedPaneConfig pane;
    pane.body = _config.list ? _config.list() : nullptr;
    pane.closeLabel = QStringLiteral("Close");
    auto* list = new LinkedPane(std::move(pane));
    list->setObjectName(key);
    auto* scope = linkedColumnWrapped(list, [controller](const LinkedColumnItem& item, bool) {
        if (controller)
            controller->open(item);
    });
    scope->setObjectName(key + QStringLiteral("-scope"));
    return scope;
}

LinkedColumnItemView* LinkedColumnPage::makeItemView(const std::optional<QString>& subjectKey,
                                                     std::function<void()> onLeave)
{
    QPointer<LinkedColumnController> controller(_config.controller);
    LinkedColumnItemViewConfig config;
    config.item = *_config.controller->item();
    config.subjectKey = subjectKey;
    config.onBack = [controller] {
        if (controller)
            controller->back();
    };
    config.onOpen = [controller](const LinkedColumnItem& item) {
        if (controller)
            controller->open(item);
    };
    config.onLeave = std::move(onLeave);
    if (_config.itemContent)
        return new LinkedColumnItemView(_state, std::move(config), _config.itemContent);
    return new LinkedColumnItemView(_state, std::move(config));
}

void LinkedColumnPage::syncColumnBody()
{
    if (!_layout.inlineColumn && !_column)
        return;
    if (!_column) {
        auto* frame = new LinkedColumnFrame();
        _columnBody = frame;
        _listPane = makeList(QStringLiteral("linked-column-list"));
        frame->layout()->addWidget(_listPane);
        _column = new ResizablePane(frame, PaneWidth::sidePanel(), &_state.read(paneWidthProvider), true, this);
        _column->setObjectName(QStringLiteral("linked-column"));
        _column->setAccessibleName(_config.title);
    }
    const std::optional<LinkedColumnItem>& item = _config.controller->item();
    // A different item builds a fresh view; the same key keeps it.
    if (_itemView && (!item || _itemView->item().key() != item->key())) {
        _itemView->hide();
        _itemView->deleteLater();
        _itemView = nullptr;
    }
    if (item && !_itemView) {
        _itemView = makeItemView(_config.subjectKey, {});
        _columnBody->layout()->addWidget(_itemView);
    }
    if (_opened && !_openedWrap && _opened->view) {
        auto* wrap = new QWidget();
        wrap->setObjectName(QStringLiteral("linked-column-opened"));
        auto* layout = new QVBoxLayout(wrap);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_opened->view);
        LinkedColumnItemControls controls;
        controls.onBack = _opened->onBack;
        controls.onClose = _opened->onClose;
        LinkedColumnItemControls::set(wrap, controls);
        QPointer<LinkedColumnController> controller(_config.controller);
        _openedWrap = linkedColumnWrapped(wrap, [controller](const LinkedColumnItem& next, bool) {
            if (controller)
                controller->open(next);
        });
        _columnBody->layout()->addWidget(_openedWrap);
    }
    if (!_layout.accessShown && _accessView) {
        _accessView->hide();
        _accessView->deleteLater();
        _accessView = nullptr;
    }
    if (_layout.accessShown && !_accessView && _config.accessTarget) {
        QPointer<LinkedColumnPage> self(this);
        const auto& views = _state.read(linkedColumnViewsProvider).state();
        QWidget* view = views && views->accessView
                            ? views->accessView(
                                  _state, *_config.accessTarget,
                                  [self] {
                                      if (self)
                                          self->hideAccess();
                                  },
                                  [self] {
                                      if (!self)
                                          return;
                                      self->hideAccess();
                                      if (self->_config.controller)
                                          self->_config.controller->close();
                                  })
                            : nullptr;
        if (!view)
            view = new QWidget();
        view->setObjectName(QStringLiteral("linked-column-access"));
        _accessView = view;
        _columnBody->layout()->addWidget(view);
    }
    const bool showsItem = static_cast<bool>(_itemView);
    _listPane->setVisible(!showsItem && !_openedWrap && !_accessView);
    if (_openedWrap)
        _openedWrap->setVisible(!showsItem);
    if (_itemView)
        _itemView->show();
    if (_accessView)
        _accessView->setVisible(!showsItem && !_openedWrap);
}

void LinkedColumnPage::showAccess()
{
    if (!_config.accessTarget || !_config.controller)
        return;
    if (accessShared() && _layout.accessShown)
        return;
    _config.controller->back();
    _state.read(accessPaneTargetProvider).setState(*_config.accessTarget);
    _config.controller->show();
}

void LinkedColumnPage::hideAccess()
{
    if (accessShared())
        _state.read(accessPaneTargetProvider).setState(std::nullopt);
}

void LinkedColumnPage::toggle()
{
    if (!_config.controller)
        return;
    if (_layout.sheetMode)
        openSheet();
    else if (_layout.open)
        _config.controller->close();
    else
        _config.controller->show();
}

void LinkedColumnPage::openSheet()
{
    if (_sheet || !_config.controller)
        return;
    QPointer<LinkedColumnController> controller(_config.controller);
    controller->show();
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("linked-column-sheet"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    _sheetList = makeList(QStringLiteral("linked-column-sheet-list"));
    layout->addWidget(_sheetList);
    _sheetBody = body;
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(_config.title), body, {}, 360, 0, true, true);
    panel->setObjectName(QStringLiteral("linked-column-sheet-panel"));
    QPointer<LinkedColumnPage> self(this);
    PanelRoute* route = PanelRoute::open(this, panel);
    auto finished = [self, controller] {
        if (self) {
            self->_sheet = nullptr;
            self->_sheetItem = nullptr;
        }
        // However the sheet went, the column is left closed and empty.
        if (self && controller)
            controller->close();
    };
    if (!route || route->isFinished()) {
        finished();
        return;
    }
    _sheet = route;
    connect(route, &PanelRoute::finished, this, finished);
    syncSheetBody();
}

void LinkedColumnPage::syncSheetBody()
{
    if (!_sheet || !_sheetBody || !_config.controller)
        return;
    const std::optional<LinkedColumnItem>& item = _config.controller->item();
    if (_sheetItem && (!item || _sheetItem->item().key() != item->key())) {
        _sheetItem->hide();
        _sheetItem->deleteLater();
        _sheetItem = nullptr;
    }
    if (item && !_sheetItem) {
        QPointer<PanelRoute> route(_sheet);
        _sheetItem = makeItemView(std::nullopt, [route] {
            if (route)
                route->dismiss();
        });
        _sheetBody->layout()->addWidget(_sheetItem);
    }
    if (_sheetList)
        _sheetList->setVisible(!item);
}

void LinkedColumnPage::setInset(double width)
{
    if (width == _inset)
        return;
    _inset = width;
    QPointer<LinkedColumnPage> self(this);
    // Shared state is written after the frame, and only while the page still wants it.
    QTimer::singleShot(0, this, [self, width] {
        if (!self || self->_inset != width)
            return;
        auto& inset = self->_state.read(linkedColumnInsetProvider);
        if (width != 0)
            inset.setState(LinkedColumnInset{self.data(), width});
        else if (inset.state() && inset.state()->owner == self.data())
            inset.setState(std::nullopt);
    });
}

void LinkedColumnPage::resizeEvent(QResizeEvent*)
{
    relayout();
}

void LinkedColumnPage::showEvent(QShowEvent*)
{
    // Shown again under a promoted page that was left: the item waiting for this column comes in.
    visit();
    relayout();
}

} // namespace tolvik
