#include "screens/library/library_panels.h"

#include "models/library/library_tree_data.h"
#include "providers/library/library_actions.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_library.h"
#include "screens/documents/open_library_document.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "models/library/library_view.h"
#include "utils/async/spawn.h"
#include "widgets/library/library_kind_label_panel.h"
#include "widgets/library/library_message_banner.h"
#include "widgets/library/library_move_to_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"

#include <QPointer>

#include <memory>

namespace tolvik {

QCoro::Task<std::optional<LibraryDestination>> showMoveToPanel(QWidget* context, StateContainer& state,
                                                               QStringList ids, bool alsoAdd, QString label)
{
    QPointer<StateContainer> container(&state);
    PanelBuilder builder = [container, ids, alsoAdd, label](PanelRoute& route) -> QWidget* {
        auto* body = new LibraryMoveToPanel;
        auto query = std::make_shared<QString>();
        const auto refresh = [container, body, ids, alsoAdd, query] {
            if (container)
                body->setTargets(libraryMoveTargets(container->read(libraryTreeProvider).state(), ids, alsoAdd, *query));
        };
        refresh();
        QObject::connect(body, &LibraryMoveToPanel::queryChanged, body, [query, refresh](const QString& text) {
            *query = text;
            refresh();
        });
        if (container)
            QObject::connect(&container->read(libraryTreeProvider), &StateNotifierBase::changed, body, refresh);
        QPointer<PanelRoute> guard(&route);
        QObject::connect(body, &LibraryMoveToPanel::destinationChosen, body, [guard](const LibraryDestination& chosen) {
            if (guard)
                guard->close(chosen);
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(LibraryMoveToPanel::titleFor(label, alsoAdd)), body, {},
                                        360, 0.5, false, true);
        panel->setObjectName(QStringLiteral("libraryMoveToAdaptivePanel"));
        return panel;
    };
    QCoro::Task<std::optional<LibraryDestination>> shown = showAdaptivePanel<LibraryDestination>(context, std::move(builder));
    std::optional<LibraryDestination> chosen = co_await std::move(shown);
    co_return chosen;
}

namespace {

// What the kind and label panel keeps beside the tree while it is open.
struct KindLabelPanelMemory
{
    LibraryDocNode opened;
    std::optional<LibraryDocNode> optimistic; // only while the page is in no loaded level
    std::optional<QString> error;
};

LibraryKindLabelInputs kindLabelInputs(const LibraryTreeData& tree, const KindLabelPanelMemory& memory)
{
    LibraryKindLabelInputs inputs;
    const QString& id = memory.opened.id;
    inputs.node = tree.findDocument(id).value_or(memory.optimistic.value_or(memory.opened));
    inputs.busy = tree.pending.contains(id);
    QList<LibraryNodeRef> rows;
    for (const QString& key : tree.levels.keys()) {
        if (const TreeLevel* level = tree.levels.find(key))
            rows.append(level->items);
    }
    inputs.suggestions = labelSuggestions(tree.labels, rows);
    inputs.error = memory.error;
    return inputs;
}

} // namespace

QCoro::Task<void> showKindLabelPanel(QWidget* context, StateContainer& state, LibraryDocNode node)
{
    QPointer<StateContainer> container(&state);
    auto memory = std::make_shared<KindLabelPanelMemory>();
    memory->opened = std::move(node);
    PanelBuilder builder = [container, memory](PanelRoute& route) -> QWidget* {
        auto* body = new LibraryKindLabelPanel;
        const auto refresh = [container, body, memory] {
            if (container)
                body->setInputs(kindLabelInputs(container->read(libraryTreeProvider).state(), *memory));
        };
        refresh();
        if (container) {
            LibraryTreeNotifier& tree = container->read(libraryTreeProvider);
            QObject::connect(&tree, &StateNotifierBase::changed, body, refresh);
            spawn(tree.loadLabels(), "library: load labels for the kind and label panel");
        }
        QPointer<LibraryKindLabelPanel> shown(body);
        QObject::connect(body, &LibraryKindLabelPanel::classifyRequested, body,
                         [container, memory, shown, refresh](const DocumentClassification& classification) {
                             if (!container)
                                 return;
                             LibraryTreeNotifier& tree = container->read(libraryTreeProvider);
                             const QString id = memory->opened.id;
                             if (!tree.state().findDocument(id)) {
                                 const LibraryDocNode current = memory->optimistic.value_or(memory->opened);
                                 memory->optimistic = LibraryTreeNotifier::classifiedNode(current, classification);
                                 refresh();
                             }
                             QCoro::Task<std::optional<QString>> classifying = tree.classify(id, classification);
                             spawn(
                                 [](QCoro::Task<std::optional<QString>> running, std::shared_ptr<KindLabelPanelMemory> kept,
                                    QPointer<LibraryKindLabelPanel> panel,
                                    std::function<void()> redraw) -> QCoro::Task<void> {
                                     const std::optional<QString> failed = co_await std::move(running);
                                     // The tree has the outcome either way; a closed panel takes nothing.
                                     if (!panel)
                                         co_return;
                                     kept->optimistic.reset();
                                     kept->error = failed;
                                     redraw();
                                 }(std::move(classifying), memory, shown, refresh),
                                 "library: classify a page");
                         });
        QPointer<PanelRoute> guard(&route);
        QObject::connect(body, &LibraryKindLabelPanel::doneRequested, body, [guard, body] {
            // Leaving by "Done" commits the field first, as losing its focus would.
            body->commitLabel();
            if (guard)
                guard->close(std::any(true));
        });
        auto* panel = new AdaptivePanel(nullptr, body, {}, 360, 0.5, false, true);
        panel->setObjectName(QStringLiteral("libraryKindLabelAdaptivePanel"));
        return panel;
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await std::move(shown);
}

LibraryActionsHost libraryActionsHost(QWidget* view, StateContainer& state)
{
    QPointer<QWidget> guard(view);
    QPointer<StateContainer> container(&state);
    // The banner lives over the view's window; a background create may end after the view went,
    // so the window it was made in stands in for it.
    QPointer<QWidget> window(view ? view->window() : nullptr);
    auto banner = std::make_shared<QPointer<LibraryMessageBanner>>();
    LibraryActionsHost host;
    host.mounted = [guard] { return !guard.isNull(); };
    host.openDocument = [guard, container](const Document& page) {
        if (container)
            spawn(openLibraryDocument(guard, *container, page.id), "library: open the new page");
    };
    // "New page inside": the page is made under the row and opens, and with room for it the
    // assistant's conversation about it waits beside.
    host.createWithAssistant = [guard, container](std::optional<QString> parentId, QString starter) {
        if (!container)
            return;
        spawn(
            [](QPointer<QWidget> view, QPointer<StateContainer> state, std::optional<QString> parent,
               QString text) -> QCoro::Task<void> {
                if (!state)
                    co_return;
                LibraryActions actions(*state, libraryActionsHost(view, *state));
                QCoro::Task<std::optional<QString>> creating =
                    createWithWendo(view, *state, actions, std::move(parent), std::move(text));
                co_await std::move(creating);
            }(guard, container, std::move(parentId), std::move(starter)),
            "library: new page inside");
    };
    host.say = [guard](const QString& text) {
        if (SnackBarHost* bars = guard ? SnackBarHost::forWidget(guard) : nullptr) {
            bars->dismissCurrent();
            bars->show(SnackBarRequest{.text = text});
        }
    };
    host.hideBanner = [banner] {
        if (*banner) {
            (*banner)->hide();
            (*banner)->deleteLater();
        }
        banner->clear();
    };
    host.showBanner = [guard, window, banner, hide = host.hideBanner](const LibraryBanner& message) {
        QWidget* over = guard ? guard->window() : window.data();
        if (!over)
            return;
        hide();
        QStringList labels;
        for (const LibraryBanner::Action& action : message.actions)
            labels << action.label;
        auto* shown = new LibraryMessageBanner(message.text, labels);
        const QList<LibraryBanner::Action> actions = message.actions;
        QObject::connect(shown, &LibraryMessageBanner::actionTriggered, shown, [actions](int index) {
            if (index >= 0 && index < actions.size() && actions[index].run) {
                const std::function<void()> run = actions[index].run;
                run();
            }
        });
        shown->showOver(over);
        *banner = shown;
    };
    host.confirm = [guard](QString title, QString body, QString button) -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        QCoro::Task<bool> asking = confirmAdaptive(guard, std::move(title), std::move(body), std::move(button));
        co_return co_await std::move(asking);
    };
    host.pickDestination = [guard, container](QStringList ids, bool alsoAdd,
                                              QString title) -> QCoro::Task<std::optional<LibraryDestination>> {
        if (!guard || !container)
            co_return std::nullopt;
        QCoro::Task<std::optional<LibraryDestination>> picking =
            showMoveToPanel(guard, *container, std::move(ids), alsoAdd, std::move(title));
        co_return co_await std::move(picking);
    };
    host.showKindLabel = [guard, container](const LibraryDocNode& row, const QString&) {
        if (guard && container)
            spawn(showKindLabelPanel(guard, *container, row), "library: kind and label panel");
    };
    return host;
}

} // namespace tolvik
