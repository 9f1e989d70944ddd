#include "screens/drafts/entity_draft_banner_binding.h"

#include "core/links/internal_links.h"
#include "models/chat/rooms/chat_room.h"
#include "models/linked_work/entity_draft.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/drafts/entity_draft_banner.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <QUrl>

namespace tolvik {
namespace {

// The window's own container: a draft's focus and its holder outlive a scoped pane.
StateContainer& draftWindowState(StateContainer& state)
{
    StateContainer* at = &state;
    while (at->parentScope())
        at = at->parentScope();
    return *at;
}

std::optional<QString> draftRoomName(StateContainer& state, const QString& roomId)
{
    if (roomId.isEmpty())
        return std::nullopt;
    const ChatRoom* room = state.read(roomsNotifierProvider).state().chatRooms.find(roomId);
    return room ? room->name.toOptional() : std::nullopt;
}

QCoro::Task<void> draftFileAndTell(QPointer<EntityDraftsNotifier> drafts, QString draftId, std::function<void()> done)
{
    if (!drafts)
        co_return;
    const bool filed = co_await drafts->publish(std::move(draftId));
    if (filed && done)
        done();
}

QCoro::Task<void> draftDiscardWithUndo(QPointer<EntityDraftsNotifier> drafts, QString draftId,
                                       QPointer<SnackBarHost> notices)
{
    if (!drafts)
        co_return;
    const std::optional<EntityDraft> gone = co_await drafts->discard(draftId);
    if (!gone || !notices)
        co_return;
    notices->dismissCurrent();
    SnackBarRequest notice;
    notice.text = QStringLiteral("Draft discarded");
    notice.actionLabel = QStringLiteral("Undo");
    notice.durationMs = 6000;
    // The undo reaches the holder, not the banner: it works after the banner has gone.
    notice.onAction = [drafts, draftId] {
        if (drafts && !drafts->isDisposed())
            spawn(drafts->restore(draftId).then([](bool) {}), "restore a discarded draft");
    };
    notices->show(std::move(notice));
}

} // namespace

EntityDraftBannerBinding::EntityDraftBannerBinding(StateContainer& state, EntityDraftBanner& banner, Options options)
    : QObject(&banner), _state(&draftWindowState(state)), _banner(&banner), _options(std::move(options))
{
    bindDrafts();
    _roomsChanges = listen(_state->read(roomsNotifierProvider), this, [this](const RoomsState&) { refresh(); });
    connect(&banner, &EntityDraftBanner::fileRequested, this, [this] { file(); });
    connect(&banner, &EntityDraftBanner::discardRequested, this, [this] { discard(); });
    connect(&banner, &EntityDraftBanner::showLiveRequested, this, [this](bool live) {
        if (_drafts && !_drafts->isDisposed())
            _drafts->showLive(live);
    });
    refresh();
}

EntityDraftBannerBinding::~EntityDraftBannerBinding() = default;

void EntityDraftBannerBinding::bindDrafts()
{
    if (!_state)
        return;
    disconnect(_draftsChanges);
    disconnect(_draftsGone);
    EntityDraftsNotifier& drafts = _state->read(entityDraftsProvider(_options.entityId));
    _drafts = &drafts;
    _draftsChanges = listen(drafts, this, [this](const EntityDraftsState&) { refresh(); });
    // A holder made again (the account or the feature changed) is read once this turn is over.
    _draftsGone = connect(&drafts, &StateNotifierBase::disposing, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                bindDrafts();
                refresh();
            },
            Qt::QueuedConnection);
    });
}

void EntityDraftBannerBinding::setCanEdit(bool canEdit)
{
    if (_options.canEdit == canEdit)
        return;
    _options.canEdit = canEdit;
    refresh();
}

void EntityDraftBannerBinding::refresh()
{
    if (!_banner || !_state || !_drafts || _drafts->isDisposed())
        return;
    const EntityDraftsState& s = _drafts->state();
    const std::optional<EntityDraft> current = s.current();
    EntityDraftBannerInputs inputs;
    inputs.hasDraft = current.has_value();
    if (current) {
        inputs.isTask = current->isTask();
        inputs.roomLabel = draftRoomLabel(draftRoomName(*_state, current->roomId));
        inputs.summary = current->summary;
        inputs.unsent = s.isUnsent(current->id);
    }
    inputs.showingLive = s.showingLive;
    inputs.conflictFields = s.conflictFields;
    inputs.error = s.error;
    inputs.canEdit = _options.canEdit;
    inputs.publishing = s.pending == EntityDraftAction::publish;
    inputs.discarding = s.pending == EntityDraftAction::discard;
    inputs.actionPending = s.pending.has_value();
    _banner->setInputs(inputs);
}

void EntityDraftBannerBinding::file()
{
    if (!_drafts || _drafts->isDisposed() || !_options.canEdit)
        return;
    const std::optional<EntityDraft> current = _drafts->state().current();
    if (!current)
        return;
    // The page may be gone when the filing ends; its hook is asked only while the banner is there.
    QPointer<EntityDraftBanner> banner = _banner;
    std::function<void()> published = _options.onPublished;
    spawn(draftFileAndTell(_drafts, current->id,
                           [banner, published] {
                               if (banner && published)
                                   published();
                           }),
          "file a draft");
}

void EntityDraftBannerBinding::discard()
{
    if (!_drafts || _drafts->isDisposed() || !_options.canEdit)
        return;
    const std::optional<EntityDraft> current = _drafts->state().current();
    if (!current)
        return;
    QPointer<SnackBarHost> notices = SnackBarHost::forWidget(_banner);
    spawn(draftDiscardWithUndo(_drafts, current->id, notices), "discard a draft");
}

EntityDraftBanner* makeEntityDraftBanner(StateContainer& state, EntityDraftBannerBinding::Options options,
                                         QWidget* parent)
{
    auto* banner = new EntityDraftBanner(parent);
    new EntityDraftBannerBinding(state, *banner, std::move(options));
    return banner;
}

void openEntityDraft(StateContainer& state, QWidget* context, const QString& draftId, const QString& entityId)
{
    StateContainer& window = draftWindowState(state);
    auto& focus = window.read(entityDraftFocusProvider);
    EntityDraftFocus entries = focus.state();
    entries.insert(entityId, draftId);
    focus.setState(std::move(entries));

    const bool task = entityId.startsWith(QLatin1String("TASK_"));
    const QString sourceId = entityDraftSourceIdOf(entityId);
    window.read(navigationProvider).setActiveFeature(task ? QStringLiteral("tasks") : QStringLiteral("documents"));
    if (!task)
        window.read(chatProvider).opening().clearSelectedChat();

    RouterView* router = context && context->window() ? context->window()->findChild<RouterView*>() : nullptr;
    if (!router)
        return;
    // Dialogs and pages over the main view close first.
    if (Navigator* navigator = router->rootNavigator(); navigator && navigator->canPop())
        navigator->popToRoot();
    const QString route = task ? QStringLiteral("/tasks/") + QString::fromLatin1(QUrl::toPercentEncoding(sourceId))
                               : QStringLiteral("/documents?id=") + QString::fromLatin1(QUrl::toPercentEncoding(sourceId));
    try {
        router->go(route);
    } catch (...) {
        logCaughtFailure(logCategory("linked-work.drafts"), "opening a draft's entity");
    }
}

} // namespace tolvik
