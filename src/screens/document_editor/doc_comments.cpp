#include "screens/document_editor/doc_comments.h"

#include "core/theme/theme_controller.h"
#include "providers/auth/signed_in_user.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/editor/editor_lookups.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/links/editor_entity_search.h"
#include "screens/chat/views/threads/thread_header.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/kept_writes/kept_waiting_badge.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/document_editor/comment_composer.h"
#include "widgets/editor/editor_host_actions.h"
#include "widgets/library/right_hand_pane.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kOpenDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kResolveGlyph = 0xE06C;      // check
constexpr char32_t kDeleteGlyph = 0xE18D;       // trash-2

void showSnack(QWidget* context, const QString& text)
{
    if (SnackBarHost* host = context ? SnackBarHost::forWidget(context) : nullptr) {
        SnackBarRequest request;
        request.text = text;
        request.tone = SnackBarTone::failure;
        request.durationMs = 4000;
        host->show(std::move(request));
    }
}

} // namespace

CommentComposerDeps commentComposerDeps(StateContainer& state, QString documentId, std::optional<QString> teamId)
{
    QPointer<StateContainer> window(&state);
    CommentComposerDeps deps;
    deps.loadPeople = [window, teamId]() -> QCoro::Task<QList<ChatParticipant>> {
        QList<ChatParticipant> people;
        if (!window)
            co_return people;
        auto listing = listEditorPeople(*window, teamId);
        const QList<EditorPerson> members = co_await std::move(listing);
        for (const EditorPerson& member : members) {
            ChatParticipant person;
            person.id = member.id;
            person.name = member.name;
            person.avatar = member.avatarUrl;
            people.append(person);
        }
        co_return people;
    };
    deps.searchEntities = [window](QString query) -> QCoro::Task<QList<Entity>> {
        QList<Entity> entities;
        if (!window)
            co_return entities;
        const Instant now = windowNow(*window);
        auto searching = searchEditorEntities(*window, std::move(query), {QStringLiteral("document"), QStringLiteral("task")});
        const QList<LinkableEntity> found = co_await std::move(searching);
        for (const LinkableEntity& hit : found) {
            Entity entity;
            entity.id = hit.id;
            entity.type = hit.kind == QLatin1String("task") ? EntityType::task : EntityType::document;
            entity.title = hit.title;
            entity.createdAt = now;
            entity.updatedAt = now;
            entities.append(entity);
        }
        co_return entities;
    };
    deps.post = [create = docCommentCreator(state), documentId](CommentPost post) -> QCoro::Task<DocCommentThread> {
        return create(documentId, std::move(post.anchor), std::move(post.anchorText), std::move(post.body),
                      std::move(post.entityMentions), std::move(post.mentions), std::move(post.messageId));
    };
    return deps;
}

QCoro::Task<std::optional<DocCommentThread>> showCommentComposer(QWidget* context, StateContainer& state, Json anchor,
                                                                 QString documentId, QString excerpt,
                                                                 std::optional<QString> teamId)
{
    CommentComposerDeps deps = commentComposerDeps(state, documentId, std::move(teamId));
    PanelBuilder builder = [anchor = std::move(anchor), excerpt = std::move(excerpt), deps](PanelRoute& route) {
        return static_cast<QWidget*>(CommentComposer::panel(route, anchor, excerpt, deps));
    };
    auto showing = showAdaptivePanel<DocCommentThread>(context, std::move(builder));
    co_return co_await std::move(showing);
}

QCoro::Task<void> openCommentThreadRoom(QPointer<QWidget> context, StateContainer& state, QString roomId)
{
    QPointer<StateContainer> window(&state);
    std::optional<ChatRoom> room;
    for (const ChatRoom& held : state.read(allRoomsProvider).state()) {
        if (held.id == roomId) {
            room = held;
            break;
        }
    }
    if (!room) {
        try {
            const LinkedRoomRead read = state.read(linkedRoomReadProvider).state();
            auto reading = read.read(roomId);
            room = co_await std::move(reading);
        } catch (...) {
            room.reset(); // counts as not found
        }
    }
    if (!context || !window)
        co_return;
    if (!room) {
        showSnack(context, QStringLiteral("Couldn't open that comment"));
        co_return;
    }
    if (hasRightHandPane(context)) {
        if (window->read(activeFeatureProvider).state() == QLatin1String("chats")) {
            auto opening = ThreadNavigator(*window).open(context, *room, false);
            co_await std::move(opening);
        } else {
            auto opening = openChatNodeInRail(*window, *room);
            co_await std::move(opening);
        }
        co_return;
    }
    const ThreadNavigatorHooks hooks = ThreadNavigator(*window).hooks();
    if (hooks.pushNodePage) {
        auto pushing = hooks.pushNodePage(context, *room);
        co_await std::move(pushing);
    }
}

std::optional<DocCommentThread> docCommentThreadOf(StateContainer& state, const ChatRoom& room)
{
    if (!room.parentRoomId || room.parentRoomId->isEmpty())
        return std::nullopt;
    // The listed copy first: a room-by-id entry made for this read knows the room only later.
    std::optional<ChatRoom> parent;
    if (const ChatRoom* listed = state.read(roomsNotifierProvider).state().chatRooms.find(*room.parentRoomId))
        parent = *listed;
    else
        parent = state.read(roomByIdProvider(*room.parentRoomId)).state();
    if (!parent || !parent->documentId || parent->documentId->isEmpty())
        return std::nullopt;
    return state.read(docCommentsProvider(*parent->documentId)).state().threadForRoom(room.id);
}

bool isDocCommentThread(StateContainer& state, const ChatRoom& room)
{
    return docCommentThreadOf(state, room).has_value();
}

DocCommentThreadActions::DocCommentThreadActions(StateContainer& state, ChatRoom room, std::function<void()> onDeleted,
                                                 MenuBuilder menuBuilder, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _stateAlive(&state)
    , _room(std::move(room))
    , _onDeleted(std::move(onDeleted))
    , _menuBuilder(std::move(menuBuilder))
{
    setObjectName(QStringLiteral("doc-comment-thread-actions"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(4);
    const DocCommentRoomKey key{_room.id, _room.parentRoomId.value_or(QString())};
    listen(_state.read(watchedDocCommentProvider(key)), this,
           [this](const std::optional<WatchedDocComment>&) { rebuild(); }, true);
}

DocCommentThreadActions::~DocCommentThreadActions() = default;

AppIconButton* DocCommentThreadActions::openButton() const
{
    return _open.data();
}

AppIconButton* DocCommentThreadActions::resolveButton() const
{
    return _resolve.data();
}

AppIconButton* DocCommentThreadActions::deleteButton() const
{
    return _delete.data();
}

QList<ThreadMenuAction> DocCommentThreadActions::actions() const
{
    QList<ThreadMenuAction> out;
    if (!_thread)
        return out;
    QPointer<DocCommentThreadActions> self(const_cast<DocCommentThreadActions*>(this));
    out.append(ThreadMenuAction{_thread->isResolved() ? QStringLiteral("Reopen comment") : QStringLiteral("Resolve comment"),
                                kResolveGlyph,
                                [self] {
                                    if (self && self->_running == Running::none)
                                        spawn(self->toggleResolved(), "resolve a document comment");
                                },
                                false});
    const std::optional<QString> me = sessionUserId(_state);
    if (me && *me == _thread->createdBy)
        out.append(ThreadMenuAction{QStringLiteral("Delete comment thread"), kDeleteGlyph,
                                    [self] {
                                        if (self && self->_running == Running::none)
                                            spawn(self->remove(), "delete a document comment thread");
                                    },
                                    false});
    return out;
}

void DocCommentThreadActions::rebuild()
{
    if (!_stateAlive)
        return;
    discardLayoutItems(_row);
    _open = nullptr;
    _resolve = nullptr;
    _delete = nullptr;
    _menu = nullptr;
    _thread = docCommentThreadOf(_state, _room);
    _documentId = _thread ? std::optional<QString>(_thread->documentId) : std::nullopt;
    if (_documentId && _documentId->isEmpty())
        _documentId.reset();
    const bool busy = _running != Running::none;
    if (!_thread) {
        if (_menuBuilder) {
            _menu = _menuBuilder({}, false);
            if (_menu)
                _row->addWidget(_menu);
        }
        return;
    }
    auto* open = new AppIconButton(kOpenDocumentGlyph, QStringLiteral("Open the document"), this);
    open->setObjectName(QStringLiteral("doc-comment-open"));
    open->setIconSize(16);
    QPointer<DocCommentThreadActions> self(this);
    connect(open, &AppInteraction::tapped, this, [self] {
        if (self && self->_documentId)
            navigateFromEditor(self, QStringLiteral("document"), *self->_documentId);
    });
    _open = open;
    _row->addWidget(open);
    // A resolve or delete made offline, until it lands.
    _row->addWidget(KeptWaitingBadge::forEntity(_state, QStringLiteral("comment:") + _thread->id, this));

    const QList<ThreadMenuAction> entries = actions();
    if (_menuBuilder) {
        _menu = _menuBuilder(entries, busy);
        if (_menu)
            _row->addWidget(_menu);
        return;
    }
    auto* resolve = new AppIconButton(kResolveGlyph, entries[0].label, this);
    resolve->setObjectName(QStringLiteral("doc-comment-resolve"));
    resolve->setIconSize(16);
    const bool resolved = _thread->isResolved();
    resolve->setIdleColor(resolved ? currentTokens().colors.success : currentTokens().color(ColorRole::TextSecondary));
    resolve->setLoading(_running == Running::resolve);
    resolve->setInteractionEnabled(!busy);
    connect(resolve, &AppInteraction::tapped, this, entries[0].onSelected);
    _resolve = resolve;
    _row->addWidget(resolve);
    if (entries.size() > 1) {
        auto* remove = new AppIconButton(kDeleteGlyph, entries[1].label, this);
        remove->setObjectName(QStringLiteral("doc-comment-delete"));
        remove->setIconSize(16);
        remove->setLoading(_running == Running::remove);
        remove->setInteractionEnabled(!busy);
        connect(remove, &AppInteraction::tapped, this, entries[1].onSelected);
        _delete = remove;
        _row->addWidget(remove);
    }
}

void DocCommentThreadActions::tell(const QString& text)
{
    showSnack(this, text);
}

QCoro::Task<void> DocCommentThreadActions::toggleResolved()
{
    if (!_thread || !_documentId || _running != Running::none)
        co_return;
    QPointer<DocCommentThreadActions> self(this);
    QPointer<StateContainer> window(&_state);
    _running = Running::resolve;
    rebuild();
    bool ok = false;
    {
        auto resolving = _state.read(docCommentsProvider(*_documentId)).setResolved(_thread->id, !_thread->isResolved());
        ok = co_await std::move(resolving);
    }
    if (!self || !window)
        co_return;
    _running = Running::none;
    rebuild();
    if (!ok)
        tell(kUpdateFailed);
}

QCoro::Task<void> DocCommentThreadActions::remove()
{
    if (!_thread || !_documentId || _running != Running::none)
        co_return;
    QPointer<DocCommentThreadActions> self(this);
    QPointer<StateContainer> window(&_state);
    const QString roomId = _room.id;
    _running = Running::remove;
    rebuild();
    bool ok = false;
    {
        auto removing = _state.read(docCommentsProvider(*_documentId)).remove(_thread->id);
        ok = co_await std::move(removing);
    }
    if (!self || !window)
        co_return;
    _running = Running::none;
    if (!ok) {
        rebuild();
        tell(kDeleteFailed);
        co_return;
    }
    window->read(roomsNotifierProvider).removeRoomById(roomId);
    const std::function<void()> deleted = _onDeleted;
    rebuild();
    if (deleted)
        deleted();
}

void installDocCommentThreadActions(StateContainer& container)
{
    QPointer<StateContainer> state(&container);
    ThreadHeaderHooksFill fill;
    fill.fill = [state](ThreadHeaderHooks& hooks) {
        hooks.docCommentActions = [state](const ChatRoom& thread, QWidget* owner) -> QList<ThreadMenuAction> {
            if (!state || !owner || !isDocCommentThread(*state, thread))
                return {};
            // One runner per header and room, so a resolve or delete keeps going while the menu is rebuilt.
            const QString name = QStringLiteral("docCommentActions:") + thread.id;
            auto* runner = owner->findChild<DocCommentThreadActions*>(name, Qt::FindDirectChildrenOnly);
            if (!runner) {
                runner = new DocCommentThreadActions(*state, thread, {}, {}, owner);
                runner->setObjectName(name);
                runner->hide();
            }
            return runner->actions();
        };
    };
    container.read(threadHeaderHooksFillProvider).setState(fill);
    // The hooks made before this get the entries too.
    auto& holder = container.read(threadHeaderHooksProvider);
    auto hooks = holder.state() ? std::make_shared<ThreadHeaderHooks>(*holder.state()) : std::make_shared<ThreadHeaderHooks>();
    fill.fill(*hooks);
    holder.setState(std::move(hooks));
}

} // namespace tolvik
