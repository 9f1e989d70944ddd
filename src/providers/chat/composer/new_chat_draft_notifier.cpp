#include "providers/chat/composer/new_chat_draft_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/listen.h"
#include "providers/teams/workspace_notifier.h"
#include "services/chat/chat_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <QLoggingCategory>
#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(newChatDraftLog, "tolvik.chat.new_chat_draft")

void newChatDraftPrint(const QString& what, std::exception_ptr error)
{
    qCWarning(newChatDraftLog).noquote() << QString(QStringLiteral("[NewChatDraft] ") + what + exceptionText(error));
}

QCoro::Task<void> newChatDraftForgetComposerRow(ChatDatabaseHelper* db, QString draftId)
{
    try {
        co_await db->drafts().deleteDraft(draftId);
    } catch (...) {
        newChatDraftPrint(QStringLiteral("composer draft not cleared: "), std::current_exception());
    }
}

} // namespace

namespace {

// A value of the draft room by draft id, read again at every change of the draft.
template <typename T>
std::unique_ptr<ValueNotifier<T>> newChatDraftFollowing(StateContainer& container, const QString& draftId,
                                                        T (NewChatDraftNotifier::*read)(const QString&) const)
{
    NewChatDraftNotifier& drafts = ChatNotifier::of(container).actions().newChatDraft();
    auto entry = std::make_unique<ValueNotifier<T>>((drafts.*read)(draftId));
    ValueNotifier<T>* held = entry.get();
    listen(drafts, held, [held, &drafts, draftId, read](const NewChatDraftState&) { held->setState((drafts.*read)(draftId)); });
    return entry;
}

} // namespace

const FamilyProvider<ValueNotifier<QList<ChatParticipant>>, QString> draftRoomRosterProvider{
    "draftRoomRosterProvider", [](StateContainer& container, const QString& draftId) {
        return newChatDraftFollowing(container, draftId, &NewChatDraftNotifier::roster);
    }};

const FamilyProvider<ValueNotifier<std::optional<ChatRoom>>, QString> draftRoomStandInProvider{
    "draftRoomStandInProvider", [](StateContainer& container, const QString& draftId) {
        return newChatDraftFollowing(container, draftId, &NewChatDraftNotifier::standIn);
    }};

bool NewChatDraftState::operator==(const NewChatDraftState& other) const
{
    if (isShown != other.isShown || draft.has_value() != other.draft.has_value())
        return false;
    if (!draft)
        return true;
    const NewChatDraft& a = *draft;
    const NewChatDraft& b = *other.draft;
    if (a.id != b.id || a.teamId != b.teamId || a.name != b.name || a.visibility != b.visibility
        || a.existingRoomId != b.existingRoomId || a.to.size() != b.to.size())
        return false;
    for (qsizetype i = 0; i < a.to.size(); ++i) {
        if (a.to[i].id != b.to[i].id || a.to[i].displayName != b.to[i].displayName)
            return false;
    }
    return true;
}

NewChatDraftNotifier::NewChatDraftNotifier(ChatNotifier& holder, ChatSteps& steps)
    : StateNotifier(NewChatDraftState{}), _holder(&holder), _steps(&steps)
{
    AuthNotifier& auth = steps.container().read(authProvider);
    _authSub = listen(auth, this, [this](const AppAuthState&) { follow(_holder->signedInUserId()); });
    auto lastSelected = std::make_shared<std::optional<QString>>(
        holder.state().selectedChat ? std::optional<QString>(holder.state().selectedChat->id) : std::nullopt);
    _selectionSub = listen(holder, this, [this, lastSelected](const ChatState& chat) {
        const std::optional<QString> selected
            = chat.selectedChat ? std::optional<QString>(chat.selectedChat->id) : std::nullopt;
        const bool becameRoom = selected && selected != *lastSelected;
        *lastSelected = selected;
        if (becameRoom && state().isShown)
            setState(NewChatDraftState{state().draft, false});
    });
    _ownerId = holder.signedInUserId();
    if (_ownerId)
        restore(*_ownerId);
}

NewChatDraftNotifier::~NewChatDraftNotifier()
{
    disconnect(_authSub);
    disconnect(_selectionSub);
}

void NewChatDraftNotifier::follow(const std::optional<QString>& userId)
{
    if (userId == _ownerId)
        return;
    // Another account: nothing of the last one's draft is kept or written under it.
    ++_lookUpGeneration;
    _ownerId = userId;
    setState(NewChatDraftState{});
    if (userId)
        restore(*userId);
}

std::optional<QString> NewChatDraftNotifier::ownAgentId() const
{
    return _steps->container().read(ownAssistantProvider).state().actorId();
}

void NewChatDraftNotifier::restore(const QString& userId)
{
    try {
        const std::optional<QString> stored = _steps->prefs().getString(storageKey(userId));
        if (!stored || _ownerId != userId || state().draft)
            return;
        const Json json = Json::parse(stored->toStdString());
        const std::optional<NewChatDraft> draft = NewChatDraft::fromJson(json);
        if (!draft)
            return;
        setState(NewChatDraftState{draft, state().isShown});
        lookUp();
    } catch (...) {
        newChatDraftPrint(QStringLiteral("stored draft unreadable: "), std::current_exception());
    }
}

void NewChatDraftNotifier::set(std::optional<NewChatDraft> draft)
{
    setState(NewChatDraftState{std::move(draft), state().isShown});
    persist();
}

void NewChatDraftNotifier::persist()
{
    if (!_ownerId)
        return;
    try {
        Preferences& prefs = _steps->prefs();
        if (state().draft)
            prefs.setString(storageKey(*_ownerId), QString::fromStdString(state().draft->toJson().dump()));
        else
            prefs.remove(storageKey(*_ownerId));
    } catch (...) {
        newChatDraftPrint(QStringLiteral("draft not stored: "), std::current_exception());
    }
}

NewChatDraft NewChatDraftNotifier::begin()
{
    const std::optional<QString> teamId = _steps->container().read(activeWorkspaceTeamIdProvider).state();
    if (state().draft && state().draft->teamId != teamId)
        discard(state().draft->id);
    if (!state().draft)
        set(NewChatDraft::start(teamId));
    return *state().draft;
}

NewChatDraftState NewChatDraftNotifier::show()
{
    setState(NewChatDraftState{state().draft, true});
    return state();
}

void NewChatDraftNotifier::add(const User& recipient)
{
    if (!state().draft)
        return;
    const NewChatDraft& draft = *state().draft;
    QList<User> to;
    for (const User& held : draft.to) {
        if (held.id == recipient.id)
            return;
        if (!isPresentByRule(held))
            to.append(held);
    }
    to.append(recipient);
    set(draft.copyWith(to, std::nullopt, std::nullopt, std::nullopt, true));
    lookUp();
}

void NewChatDraftNotifier::remove(const QString& recipientId)
{
    if (!state().draft)
        return;
    const NewChatDraft& draft = *state().draft;
    QList<User> to;
    for (const User& held : draft.to) {
        if (held.id != recipientId)
            to.append(held);
    }
    set(draft.copyWith(to, std::nullopt, std::nullopt, std::nullopt, true));
    lookUp();
}

void NewChatDraftNotifier::setName(const QString& name)
{
    if (!state().draft || state().draft->name == name)
        return;
    const bool wasNamed = state().draft->isNamed();
    set(state().draft->copyWith(std::nullopt, name, std::nullopt, std::nullopt, true));
    if (state().draft->isNamed() != wasNamed)
        lookUp();
}

void NewChatDraftNotifier::setVisibility(RoomVisibility visibility)
{
    if (state().draft)
        set(state().draft->copyWith(std::nullopt, std::nullopt, visibility));
}

void NewChatDraftNotifier::lookUp()
{
    if (!state().draft)
        return;
    const int generation = ++_lookUpGeneration;
    const NewChatDraft draft = *state().draft;
    const DraftRoomKind kind = draft.kind(ownAgentId());
    if (kind == DraftRoomKind::assistant || kind == DraftRoomKind::named)
        return;
    QStringList people;
    for (const User& person : draft.people())
        people.append(person.id);
    ConversationLookup lookup = conversationLookup;
    if (!lookup) {
        ChatService* service = &_steps->chatService();
        lookup = [service](QStringList ids, QStringList addresses, std::optional<QString> teamId) {
            return service->findConversation(std::move(ids), std::move(addresses), std::move(teamId));
        };
    }
    QPointer<NewChatDraftNotifier> self(this);
    auto answer = [](QPointer<NewChatDraftNotifier> self, int generation, ConversationLookup lookup,
                     QStringList people, QStringList addresses, std::optional<QString> teamId) -> QCoro::Task<void> {
        std::optional<QString> roomId;
        try {
            roomId = co_await lookup(people, addresses, teamId);
        } catch (...) {
            newChatDraftPrint(QStringLiteral("conversation lookup failed: "), std::current_exception());
            co_return;
        }
        if (!self || self->_lookUpGeneration != generation || !self->state().draft || !roomId)
            co_return;
        // The found room is shown only; it is never stored.
        self->setState(NewChatDraftState{self->state().draft->copyWith(std::nullopt, std::nullopt, std::nullopt, roomId),
                                         self->state().isShown});
    };
    spawn(answer(self, generation, std::move(lookup), people, draft.addresses(), draft.teamId), "draft lookup");
}

void NewChatDraftNotifier::discard(const QString& draftId)
{
    if (!state().draft || state().draft->id != draftId)
        return;
    ++_lookUpGeneration;
    setState(NewChatDraftState{});
    persist();
    _steps->container().read(draftsNotifierProvider).setText(draftId, QString());
    spawn(newChatDraftForgetComposerRow(&_steps->chatDb(), draftId), "draft composer row");
}

QCoro::Task<ChatRoom> NewChatDraftNotifier::openRoom(QString draftId, std::optional<QString> subject)
{
    if (!state().draft || state().draft->id != draftId)
        throw SendStateError(QStringLiteral("the draft is gone"));
    const NewChatDraft draft = *state().draft;
    ConversationStarts& starts = _holder->actions().conversations();
    QStringList people;
    for (const User& person : draft.people())
        people.append(person.id);
    switch (draft.kind(ownAgentId())) {
    case DraftRoomKind::assistant: {
        const std::optional<ChatRoom> home = _steps->container().read(assistantHomeRoomProvider).state();
        if (!home)
            throw SendStateError(QStringLiteral("no assistant home"));
        co_return *home;
    }
    case DraftRoomKind::agent:
    case DraftRoomKind::direct: {
        const User person = draft.people().first();
        ConversationStarts::DirectChatOptions options;
        if (!person.isAgent())
            options.name = person.displayName;
        options.serverFirst = true;
        co_return co_await starts.findOrCreateDirectChat(person.id, std::move(options));
    }
    case DraftRoomKind::set:
        co_return co_await starts.openConversation(draft.addresses(), people, subject, draft.teamId);
    case DraftRoomKind::named: {
        ConversationStarts::CreateRoomOptions options;
        options.name = draft.name.trimmed();
        options.guestAddresses = draft.addresses();
        options.visibility = draft.visibility;
        co_return co_await starts.createChatRoom(people, ChatRoomType::group, std::move(options));
    }
    }
    throw SendStateError(QStringLiteral("the draft is gone"));
}

QList<ChatParticipant> NewChatDraftNotifier::roster(const QString& draftId) const
{
    const std::optional<QString> userId = _holder->signedInUserId();
    if (!state().draft || state().draft->id != draftId || !userId)
        return {};
    const std::optional<User>& user = _steps->container().read(authProvider).state().user;
    const QString name = user ? (user->displayName.isEmpty() ? user->email : user->displayName) : QString();
    return draftRoomRoster(*state().draft, *userId, name);
}

std::optional<ChatRoom> NewChatDraftNotifier::standIn(const QString& draftId) const
{
    const std::optional<QString> userId = _holder->signedInUserId();
    if (!state().draft || state().draft->id != draftId || !userId)
        return std::nullopt;
    return draftRoomStandIn(*state().draft, *userId, ownAgentId());
}

} // namespace tolvik
