#include "screens/library/library_panels.h"

#include "models/library/library_tree_data.h"
#include "providers/library/library_actions.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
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

LibraryActionsHost libraryActionsHost(QWidget* view, StateContainer& state)
{
    QPointer<QWidget> guard(view);
    QPointer<StateContainer> container(&state);
    // The banner's bar, so hiding it takes only that one away.
    auto bannerId = std::make_shared<std::optional<quint64>>();
    LibraryActionsHost host;
    host.mounted = [guard] { return !guard.isNull(); };
    host.say = [guard](const QString& text) {
        if (SnackBarHost* bars = guard ? SnackBarHost::forWidget(guard) : nullptr) {
            bars->dismissCurrent();
            bars->show(SnackBarRequest{.text = text});
        }
    };
    host.showBanner = [guard, bannerId](const LibraryBanner& banner) {
        SnackBarHost* bars = guard ? SnackBarHost::forWidget(guard) : nullptr;
        if (!bars)
            return;
        SnackBarRequest request;
        request.text = banner.text;
        request.durationMs = 0;
        request.tone = SnackBarTone::failure;
        if (!banner.actions.isEmpty()) {
            request.actionLabel = banner.actions.first().label;
            request.onAction = banner.actions.first().run;
        }
        *bannerId = bars->show(std::move(request));
    };
    host.hideBanner = [guard, bannerId] {
        SnackBarHost* bars = guard ? SnackBarHost::forWidget(guard) : nullptr;
        if (bars && *bannerId)
            bars->dismiss(**bannerId);
        bannerId->reset();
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
    return host;
}

} // namespace tolvik
