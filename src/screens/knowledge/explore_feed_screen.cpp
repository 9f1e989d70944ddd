#include "screens/knowledge/explore_feed_screen.h"

#include "providers/knowledge/content_comments_notifier.h"
#include "providers/knowledge/explore_notifier.h"
#include "providers/knowledge/knowledge_services.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/knowledge/content_comments_sheet.h"
#include "screens/knowledge/content_share_sheet.h"
#include "screens/knowledge/explore_feed_view.h"
#include "screens/knowledge/knowledge_item_opening.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "widgets/routing/router_view.h"

#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

ExploreFeedScreen::ExploreFeedScreen(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("exploreFeedScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 0);
    build();
}

void ExploreFeedScreen::build()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    Clock& clock = sessionOrNoAccount(state)->process().clock;
    ExploreNotifier& explore = state.read(knowledgeProvider);
    _feed = new ExploreFeedView(explore, clock, knowledgeCardMediaOf(state), this);
    layout()->addWidget(_feed);
    // Another account's state replaces this one: the view over it goes at once, one over the
    // next state follows.
    const QPointer<ExploreFeedView> built(_feed);
    connect(&explore, &StateNotifierBase::disposing, this, [this, built] {
        if (!built || built != _feed)
            return;
        delete std::exchange(_feed, nullptr);
        QTimer::singleShot(0, this, [this] {
            if (!_feed)
                build();
        });
    });

    connect(_feed, &ExploreFeedView::openRequested, this, [this](const KnowledgeItem& item) {
        if (_state)
            openKnowledgeItem(this, item, knowledgeOpeningOf(*_state));
    });
    connect(_feed, &ExploreFeedView::commentsRequested, this, [this, &clock](const QString& id, const QString& typeName) {
        if (!_state)
            return;
        AccountSession* signedIn = sessionOf(*_state);
        // The window keeps one thread per item: opened again, it reloads its first page.
        ContentCommentsNotifier& thread = _state->read(contentCommentsProvider(id));
        ContentCommentsSheet::present(this, thread, typeName,
                                      signedIn ? std::optional<QString>(signedIn->userId()) : std::nullopt, clock);
    });
    connect(_feed, &ExploreFeedView::shareRequested, this, [this](const KnowledgeItem& item) {
        if (!_state)
            return;
        QPointer<StateContainer> window = _state;
        QPointer<QWidget> context(this);
        const auto record = [window](const QString& contentId, const QString& typeName) {
            if (AccountSession* account = window ? sessionOf(*window) : nullptr)
                spawn(sessionContentInteractions(*account).recordShare(contentId, typeName), "recording a share");
        };
        ContentShareDeps deps;
        deps.record = record;
        deps.shareToChat = [window, context, record](const KnowledgeItem& shared) {
            if (window)
                spawn(shareKnowledgeItemToChat(context, *window, shared, record), "sharing a knowledge item to a chat");
        };
        ContentShareSheet::present(this, item, std::move(deps));
    });
    spawn(explore.loadTab(explore.state().activeTab), "loading the Explore feed");
}

ExploreFeedScreen::~ExploreFeedScreen() = default;

void installExploreFeedScreen(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("ExploreScreen"),
                          [&state](const RouteMatch&) -> QWidget* { return new ExploreFeedScreen(state); });
}

} // namespace tolvik
