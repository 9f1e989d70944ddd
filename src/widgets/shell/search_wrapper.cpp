#include "widgets/shell/search_wrapper.h"

#include "core/theme/app_tokens.h"
#include "widgets/panels/panel_route.h"
#include "widgets/routing/route_placeholder_page.h"

#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

SearchWrapper::PanelFactory& searchPanelFactorySlot()
{
    static SearchWrapper::PanelFactory factory;
    return factory;
}

std::function<void()>& searchClosedSlot()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void SearchWrapper::setPanelFactory(PanelFactory factory)
{
    searchPanelFactorySlot() = std::move(factory);
}

void SearchWrapper::setSearchClosedHandler(std::function<void()> handler)
{
    searchClosedSlot() = std::move(handler);
}

SearchWrapper::SearchWrapper(QWidget* child, QWidget* parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("searchWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
    // Heard wherever the focus lies inside the content; exactly Ctrl+K, so
    // Ctrl+Shift+K stays free.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &SearchWrapper::openSearch);
    // A click on bare ground keeps the focus inside, so Ctrl+K is still heard; Tab never stops on
    // the whole window, which has nothing to show for it. Where the focus went nowhere (its
    // control hid, or the window came back with none), the wrapper takes it back itself.
    setFocusPolicy(Qt::ClickFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now)
            QTimer::singleShot(0, this, [this] { holdStrayFocus(); });
    });
}

void SearchWrapper::holdStrayFocus()
{
    if (isVisible() && window()->isActiveWindow() && !QApplication::focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void SearchWrapper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_watchedWindow == window())
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = window();
    _watchedWindow->installEventFilter(this);
    holdStrayFocus();
}

bool SearchWrapper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] { holdStrayFocus(); });
    return QWidget::eventFilter(watched, event);
}

SearchWrapper::~SearchWrapper() = default;

PanelRoute* SearchWrapper::openRoute() const
{
    return qobject_cast<PanelRoute*>(_route.data());
}

void SearchWrapper::openSearch()
{
    if (_route)
        return;
    const PanelFactory& factory = searchPanelFactorySlot();
    QWidget* panel = factory ? factory() : nullptr;
    if (!panel) {
        panel = new RoutePlaceholderPage(QStringLiteral("CommandKOverlay"), QStringLiteral("Search"), QString());
        panel->setMinimumSize(480, 320);
    }
    PanelRouteOptions options;
    options.barrierDismissible = true;
    options.presentation = PanelPresentation::dialog;
    options.title = QStringLiteral("Search");
    options.barrierColor = AppTokens::blackAlpha(0.5);
    // The panel sits high and grows with its results.
    options.wideAlignment = Qt::AlignHCenter | Qt::AlignTop;
    options.wideInsetPadding = QMargins(40, 96, 40, 40);
    options.followContentSize = true;
    PanelRoute* route = PanelRoute::open(this, panel, options);
    if (!route)
        return;
    _route = route;
    QPointer<SearchWrapper> self(this);
    connect(route, &PanelRoute::finished, this, [self] {
        if (!self)
            return;
        if (const auto& closed = searchClosedSlot())
            closed();
    });
}

} // namespace tolvik
