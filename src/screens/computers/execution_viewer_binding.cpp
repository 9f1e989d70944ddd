#include "screens/computers/execution_viewer_binding.h"

#include "core/computers/terminal_settings.h"
#include "core/links/desktop_links.h"
#include "providers/computers/computers_store.h"
#include "providers/computers/execution_viewer_calls.h"
#include "providers/computers/task_terminals.h"
#include "providers/computers/terminal_pane_source.h"
#include "providers/computers/terminal_session_pool_provider.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/computers/sessions_overview_binding.h"
#include "screens/computers/terminal_settings_binding.h"
#include "utils/async/spawn.h"
#include "widgets/computers/needs_input_card.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/computers/sessions_overview.h"
#include "widgets/computers/run_timeline.h"
#include "widgets/computers/terminal_settings_panel.h"
#include "widgets/routing/router_view.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ExecutionViewerStoreValues viewerStoreValuesOf(StateContainer& state, const QString& executionId, bool withSiblings)
{
    const TaskTerminalsState& terminals = state.read(taskTerminalsProvider).state();
    ExecutionViewerStoreValues values;
    values.attention = terminals.attention.contains(executionId);
    if (const std::optional<TerminalWorkspace> workspace = terminals.workspaceOf(executionId))
        values.ports = workspace->ports;
    values.revision = terminals.workspaceRevision(executionId);
    if (withSiblings)
        values.siblings = terminals.siblingSessions(executionId);
    return values;
}

} // namespace

void installRunTerminalPage(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("RunTerminalScreen"), [&state](const RouteMatch& match) -> QWidget* {
        return new RunTerminalScreen(state, match.param(QStringLiteral("executionId")));
    });
}

std::vector<Json> needsInputOf(const std::vector<Json>& requests, const QString& executionId)
{
    std::vector<Json> mine;
    for (const Json& request : requests)
        if (request.is_object() && request.value("execution_id", Json()) == Json(executionId.toStdString()))
            mine.push_back(request);
    return mine;
}

ExecutionViewer* makeBoundExecutionViewer(StateContainer& state, ExecutionViewerOptions options, QWidget* parent)
{
    const ExecutionViewerCalls calls = ExecutionViewerCalls::forWindow(state);
    QPointer<StateContainer> window(&state);
    ExecutionViewerContext context;
    context.pool = terminalSessionPoolOf(state);
    context.clock = windowProcessClock(state);
    context.scheduler = windowProcessScheduler(state);
    if (std::optional<ThisComputer> here = windowThisComputer(state))
        context.thisComputer = *here;
    context.panes = terminalPaneSourceOf(state);
    context.timeline = calls.timeline;
    context.cancel = calls.cancel;
    context.openLink = [](const QUrl& url) { return openExternalLink(url.toString()); };
    context.makeSessionsOverview = [window](const QString& executionId) -> QWidget* {
        return window ? static_cast<QWidget*>(makeBoundSessionsOverview(*window, executionId)) : new QWidget();
    };
    context.makeSettingsPanel = [window] {
        auto* panel = new TerminalSettingsPanel();
        if (window)
            bindTerminalSettingsPanel(*panel, window->read(syncedPreferencesProvider));
        return panel;
    };
    context.writeSettings = [window](const Json& settings) {
        if (window)
            window->read(syncedPreferencesProvider).write(terminalSettingsPreference(), settings);
    };
    context.pickFiles = [] {
        return QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Attach files to this session"));
    };
    // The router is found when the control is pressed: the viewer may be made before it is placed.
    auto placed = std::make_shared<QPointer<QWidget>>();
    context.pushRoute = [placed](const QString& location) {
        if (RouterView* router = *placed ? routerViewAbove(*placed) : nullptr)
            router->push(location);
    };
    const bool withSiblings = static_cast<bool>(options.onSplit);
    const QString executionId = options.executionId;
    auto* viewer = new ExecutionViewer(std::move(options), std::move(context), parent);
    *placed = viewer;
    QPointer<ExecutionViewer> guard(viewer);
    QObject::connect(viewer, &ExecutionViewer::attentionSeen, viewer, [window](const QString& id) {
        if (window)
            window->read(taskTerminalsProvider).clearAttention(id);
    });
    const auto storeChanged = [guard, window, withSiblings](const auto&) {
        if (guard && window)
            guard->setStoreValues(viewerStoreValuesOf(*window, guard->options().executionId, withSiblings));
    };
    listen(state.read(taskTerminalsProvider), viewer, storeChanged);
    viewer->setStoreValues(viewerStoreValuesOf(state, executionId, withSiblings));
    // Another account (or none): its own pool, so this account's sessions are never shown to it.
    onWindowSessionChanged(state, viewer, [guard, window] {
        if (guard && window)
            guard->setPool(terminalSessionPoolOf(*window));
    });
    SyncedPreferencesNotifier& preferences = state.read(syncedPreferencesProvider);
    const auto settingsChanged = [guard, window] {
        if (guard && window)
            guard->setSettings(window->read(syncedPreferencesProvider).read(terminalSettingsPreference()));
    };
    QObject::connect(&preferences, &StateNotifierBase::changed, viewer, settingsChanged);
    settingsChanged();
    return viewer;
}

RunTerminalScreen::RunTerminalScreen(StateContainer& state, QString executionId, QWidget* parent)
    : QWidget(parent), _state(state), _executionId(std::move(executionId))
{
    setObjectName(QStringLiteral("runTerminalScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 12, 6);
    barRow->setSpacing(6);
    auto* back = new AppIconButton(0xE048, QStringLiteral("Back"), bar); // arrow-left
    barRow->addWidget(back);
    barRow->addWidget(new ThemedLabel(
        QStringLiteral("Terminal"), [] { return AppleTypography::role(AppleTypography::semibold(), 15).toFont(); },
        [] { return currentTokens().ink(90); }, bar));
    barRow->addStretch(1);
    column->addWidget(bar);
    connect(back, &AppInteraction::tapped, this, [this] {
        // Straight from a notification there is nothing to go back to but home.
        if (RouterView* router = routerViewAbove(this))
            router->goBack(QStringLiteral("/home"));
    });
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->setSpacing(0);
    _cards = new QWidget(body);
    auto* cardsColumn = new QVBoxLayout(_cards);
    cardsColumn->setContentsMargins(0, 0, 0, 0);
    cardsColumn->setSpacing(8);
    bodyColumn->addWidget(_cards);
    ExecutionViewerOptions options;
    options.executionId = _executionId;
    options.fullScreen = true;
    _viewer = makeBoundExecutionViewer(state, std::move(options), body);
    bodyColumn->addWidget(_viewer, 1);
    bodyColumn->addSpacing(12);
    bodyColumn->addWidget(new RunTimeline(_executionId, ExecutionViewerCalls::forWindow(state).timeline, body));
    column->addWidget(body, 1);

    listen(state.read(computersProvider), this, [this](const auto&) { showRequests(); });
    showRequests();
    // After the first frame: the requests are current even when the computers page never opened.
    QPointer<RunTerminalScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            spawn(self->_state.read(computersProvider).hydrate(), "reading the computers for a run's page");
    });
}

QStringList RunTerminalScreen::cardIds() const
{
    return _cardIds;
}

void RunTerminalScreen::showRequests()
{
    const ComputersState& computers = _state.read(computersProvider).state();
    const std::optional<QString> user = computersSignedInUser(_state);
    const std::vector<Json> mine =
        computers.userId && user && *computers.userId == *user ? needsInputOf(computers.needsInput, _executionId) : std::vector<Json>();
    QStringList ids;
    for (const Json& request : mine)
        ids.append(QString::fromStdString(request.value("id", std::string())));
    if (ids == _cardIds)
        return;
    _cardIds = ids;
    auto* layout = static_cast<QVBoxLayout*>(_cards->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Json& request : mine)
        layout->addWidget(new NeedsInputCard(request, _state.read(computersProvider), _cards));
    _cards->setVisible(!mine.empty());
}

} // namespace tolvik
