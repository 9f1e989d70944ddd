#include "screens/library/library_panels.h"

#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/library/library_move_to_panel.h"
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

} // namespace tolvik
