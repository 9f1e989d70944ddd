#include "screens/work/linked_column_item_view.h"

#include "core/computers/terminal_routes.h"
#include "core/goals/goal_route.h"
#include "core/links/internal_links.h"
#include "providers/state/state_container.h"
#include "screens/work/hosted_primary.h"
#include "screens/work/linked_column_scope.h"
#include "screens/work/linked_column_views.h"
#include "utils/logging/logging.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(linkedColumnItemLog, "tolvik.linked_work.column_item")

} // namespace

LinkedColumnItemView::LinkedColumnItemView(StateContainer& state, LinkedColumnItemViewConfig config, QWidget* parent)
    : LinkedColumnItemView(state, std::move(config), state.read(linkedColumnViewsProvider).state()->content, parent)
{
}

LinkedColumnItemView::LinkedColumnItemView(StateContainer& state, LinkedColumnItemViewConfig config,
                                           const Content& content, QWidget* parent)
    : QWidget(parent), _state(state), _config(std::move(config))
{
    setObjectName(_config.item.key());
    QPointer<LinkedColumnItemView> self(this);
    // Items opened from the content come back here; the controls sit inside that scope.
    auto* scope = new LinkedColumnScope(
        nullptr,
        [self](const LinkedColumnItem& next, bool here) {
            if (self)
                self->openFromItem(next, here);
        },
        true, this);
    auto* controlled = new QWidget(scope);
    controlled->setObjectName(QStringLiteral("linked-column-item-controls"));
    LinkedColumnItemControls controls;
    controls.onBack = _config.onBack;
    controls.onOpenFull = [self] {
        if (self)
            self->openFull();
    };
    LinkedColumnItemControls::set(controlled, controls);
    scope->layout()->addWidget(controlled);
    auto* inner = new QVBoxLayout(controlled);
    inner->setContentsMargins(0, 0, 0, 0);
    _content = content ? content(state, _config.item, _config.onBack) : nullptr;
    if (!_content) {
        _content = new QWidget();
        _content->setObjectName(QStringLiteral("linked-column-item-empty"));
    }
    inner->addWidget(_content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
}

bool LinkedColumnItemView::promote(std::optional<LinkedColumnItem> next)
{
    HostedPrimary* host = HostedPrimary::maybeOf(this);
    if (!_config.subjectKey || !host || !isDesktopWidth(this))
        return false;
    // The host rebuilds: this view may go away once it has answered.
    const std::function<void()> back = _config.onBack;
    if (!host->host(*_config.subjectKey, _config.item, std::move(next)))
        return false;
    if (back)
        back();
    return true;
}

void LinkedColumnItemView::openFromItem(const LinkedColumnItem& next, bool here)
{
    if (!here && promote(next))
        return;
    if (_config.onOpen)
        _config.onOpen(next);
}

void LinkedColumnItemView::openFull()
{
    if (promote(std::nullopt))
        return;
    navigate();
}

void LinkedColumnItemView::navigate()
{
    // The router first: leaving may take this view with it.
    QPointer<RouterView> router = window() ? window()->findChild<RouterView*>() : nullptr;
    StateContainer& state = _state;
    const LinkedColumnItem item = _config.item;
    const std::function<void()> leave = _config.onLeave;
    const std::function<void()> back = _config.onBack;
    if (leave)
        leave();
    if (back)
        back();
    QString route;
    switch (item.kind) {
    case LinkedColumnItemKind::terminal:
        route = runTerminalPath(item.executionId);
        break;
    case LinkedColumnItemKind::room:
    case LinkedColumnItemKind::thread:
        if (const auto& views = state.read(linkedColumnViewsProvider).state(); views && views->openChat)
            views->openChat(state, item);
        return;
    case LinkedColumnItemKind::document:
        route = documentRoute(item.id);
        break;
    case LinkedColumnItemKind::goal:
        route = goalRoute(item.id);
        break;
    case LinkedColumnItemKind::task:
        route = taskRoute(item.id);
        break;
    }
    if (!router || route.isEmpty())
        return;
    try {
        router->go(route);
    } catch (...) {
        logCaughtFailure(linkedColumnItemLog(), "opening a linked item's full page");
    }
}

} // namespace tolvik
