#include "providers/assistant/own_assistant.h"

#include "core/assistant/assistant_names.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/auth/auth_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/api/api_service.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/session/account_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/gateway/chat_inbox_router.h"
#include "utils/async/drain_loop.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <variant>

namespace tolvik {

namespace {

QCoro::Task<Json> ownAssistantFetchHome(std::optional<QString> teamId)
{
    return ApiService::instance().getAssistantHome(std::move(teamId));
}

// Signed out (no chat) there is no account to rename for.
QCoro::Task<Json> ownAssistantSendRename(ChatService* chat, QString actorId, QString name)
{
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->renameActor(std::move(actorId), std::move(name));
}

// What a rename answer confirms: its trimmed "display_name", the sent name when
// that is missing, null or blank; a "display_name" that is not text is a failure.
std::variant<QString, QString> ownAssistantConfirmedName(const Json& answer, const QString& sent)
{
    if (!answer.is_object() || !answer.contains("display_name") || answer["display_name"].is_null())
        return std::variant<QString, QString>(std::in_place_index<0>, sent);
    const Json& name = answer["display_name"];
    if (!name.is_string())
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("The rename answer has no name."));
    const QString text = name.get<QString>().trimmed();
    return std::variant<QString, QString>(std::in_place_index<0>, text.isEmpty() ? sent : text);
}

QCoro::Task<void> ownAssistantRefreshOnce(QPointer<OwnAssistantNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->refreshChosenName();
}

} // namespace

const Provider<ValueNotifier<AssistantHomeCall>> assistantHomeCallProvider{
    "assistantHomeCallProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<AssistantHomeCall>>(AssistantHomeCall{&ownAssistantFetchHome});
    }};

const Provider<ValueNotifier<AssistantRenameCall>> assistantRenameCallProvider{
    "assistantRenameCallProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        ChatService* chat = session ? &session->chat() : nullptr;
        return std::make_unique<ValueNotifier<AssistantRenameCall>>(AssistantRenameCall{
            [chat](QString actorId, QString name) {
                return ownAssistantSendRename(chat, std::move(actorId), std::move(name));
            }});
    }};

const Provider<ValueNotifier<AssistantHomeEvents>> assistantHomeEventsProvider{
    "assistantHomeEventsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<AssistantHomeEvents>>(
            AssistantHomeEvents{inboxStreamTicks(&ChatInboxRouter::assistantHome)});
    }};

const Computed<std::optional<QString>> signedInUserNameProvider{
    "signedInUserNameProvider", [](Watch& w) -> std::optional<QString> {
        const AppAuthState& auth = w.watch(authProvider);
        if (!auth.user || auth.user->displayName.trimmed().isEmpty())
            return std::nullopt;
        return auth.user->displayName;
    }};

std::optional<QString> primaryAgentActorIdOf(const Json& home)
{
    if (!home.is_object() || !home.contains("metadata") || !home["metadata"].is_object())
        return std::nullopt;
    const Json& metadata = home["metadata"];
    if (!metadata.contains("assistant_home") || !metadata["assistant_home"].is_object())
        return std::nullopt;
    const Json& assistantHome = metadata["assistant_home"];
    if (!assistantHome.contains("primary_agent_actor_id"))
        return std::nullopt;
    const Json& id = assistantHome["primary_agent_actor_id"];
    QString text;
    if (id.is_string())
        text = id.get<QString>();
    else if (id.is_number_integer())
        text = displayText(id);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

struct OwnAssistantNotifier::Books
{
    std::unique_ptr<GatewayCatchUp<int>> live;
    DrainLoop saves;
};

OwnAssistantNotifier::OwnAssistantNotifier(StateContainer& container, SessionManager* sessions)
    : StateNotifier(OwnAssistantState{})
    , _container(container)
    , _sessions(sessions ? *sessions : signInSessionsOf(container))
    , _books(std::make_unique<Books>())
{
    auto& userId = container.read(ownUserIdProvider);
    // Another user (sign-out included) starts everything afresh.
    listen(userId, this, [this](const std::optional<QString>& now) {
        if (!isDisposed() && now != _userId)
            rebuild(now);
    });
    rebuild(userId.state());
}

OwnAssistantNotifier::~OwnAssistantNotifier()
{
    if (!isDisposed())
        dispose();
}

void OwnAssistantNotifier::onDispose()
{
    if (_books->live)
        _books->live->dispose();
}

void OwnAssistantNotifier::rebuild(const std::optional<QString>& userId)
{
    ++_epoch;
    _userId = userId;
    _pendingName.reset();
    _inFlightName.reset();
    _confirmedName.reset();
    _generation = 0;
    if (_books->live)
        _books->live->dispose();
    _books->live.reset();
    _books->saves.reset();
    setState(OwnAssistantState{});
    if (!userId)
        return;

    if (const std::optional<Json> stored = _sessions.getOwnAssistant(*userId)) {
        if (std::optional<OwnAssistant> assistant = OwnAssistant::fromJson(*stored); assistant && !state().assistant)
            setState(OwnAssistantState{std::move(assistant), std::nullopt, AssistantRenameStatus::idle, std::nullopt});
    }

    QPointer<OwnAssistantNotifier> self(this);
    _books->live = refetchOnChange([self]() { return ownAssistantRefreshOnce(self); },
                                   _container.read(assistantHomeEventsProvider).state().subscribe,
                                   _container.read(gatewayConnectProvider).state().onOpen);
}

std::optional<QString> OwnAssistantNotifier::activeTeamId() const
{
    return _container.read(activeWorkspaceTeamIdProvider).state();
}

QList<ChatParticipant> OwnAssistantNotifier::homeRoster() const
{
    const std::optional<QString> homeId = _container.read(ownAssistantHomeIdProvider).state();
    const AssistantRosterLabels& labels = _container.read(assistantRosterLabelsProvider).state();
    if (!homeId || !labels.roster)
        return {};
    return labels.roster(*homeId);
}

void OwnAssistantNotifier::relabel(const QString& actorId, const QString& name) const
{
    const AssistantRosterLabels& labels = _container.read(assistantRosterLabelsProvider).state();
    if (labels.relabel)
        labels.relabel(actorId, name);
}

void OwnAssistantNotifier::persistRoster(const QString& actorId, const QString& name) const
{
    const AssistantRosterLabels& labels = _container.read(assistantRosterLabelsProvider).state();
    if (labels.persist)
        labels.persist(actorId, name);
}

void OwnAssistantNotifier::persist(const OwnAssistant& assistant)
{
    persistRoster(assistant.actorId, assistantNameForViewer(assistant.agentType, assistant.displayName));
    if (_userId)
        _sessions.saveOwnAssistant(*_userId, assistant.toJson());
}

std::optional<QString> OwnAssistantNotifier::storedNameOf(const OwnAssistantState& state,
                                                          const QList<ChatParticipant>& homeRoster)
{
    if (!state.assistant)
        return std::nullopt;
    if (state.renameStatus == AssistantRenameStatus::saving && state.pendingName)
        return state.pendingName;
    const std::optional<QString>& name = state.assistant->displayName;
    if (name && !name->trimmed().isEmpty())
        return name;
    for (const ChatParticipant& p : homeRoster) {
        if (p.id == state.assistant->actorId && !p.name.trimmed().isEmpty())
            return p.name;
    }
    return name;
}

void OwnAssistantNotifier::observeHome(const Json& home, int generation)
{
    const std::optional<QString> actorId = primaryAgentActorIdOf(home);
    if (!actorId)
        return;
    observeActorId(*actorId);
    // Only the key's presence decides: an answer without it leaves the known rules.
    if (home.contains("agent_wake"))
        _container.read(assistantWakeProvider).observe(*actorId, home["agent_wake"]);
    if (home.contains("agent_custom_name"))
        observeChosenName(*actorId, home["agent_custom_name"], generation);
}

void OwnAssistantNotifier::observeActorId(const QString& actorId, const QString& agentType)
{
    if (actorId.isEmpty() || state().actorId() == actorId)
        return;
    OwnAssistant assistant;
    assistant.actorId = actorId;
    assistant.agentType = agentType.trimmed().isEmpty() ? QStringLiteral("wendo") : agentType;
    setState(OwnAssistantState{assistant, std::nullopt, AssistantRenameStatus::idle, std::nullopt});
    if (_userId)
        _sessions.saveOwnAssistant(*_userId, assistant.toJson());
}

void OwnAssistantNotifier::observeChosenName(const QString& actorId, const Json& chosenName, int generation)
{
    const std::optional<OwnAssistant>& known = state().assistant;
    if (!known || known->actorId != actorId || generation != _generation || _pendingName || _inFlightName)
        return;
    QString name = JsonRead::text(chosenName).value_or(QString()).trimmed();
    if (name.isEmpty())
        name = ownerAttributedAssistantName(_container.read(signedInUserNameProvider).state(), known->agentType);
    if (known->displayName == name)
        return;
    const OwnAssistant renamed = known->copyWith(name);
    _confirmedName = name;
    relabel(actorId, assistantNameForViewer(renamed.agentType, name));
    persist(renamed);
    OwnAssistantState next = state();
    next.assistant = renamed;
    setState(std::move(next));
}

QCoro::Task<bool> OwnAssistantNotifier::readHome(QPointer<OwnAssistantNotifier> self, std::optional<QString> teamId)
{
    const quint64 epoch = self->_epoch;
    const int generation = self->_generation;
    const AssistantHomeCall call = self->_container.read(assistantHomeCallProvider).state();
    Json home;
    try {
        home = co_await call.fetch(teamId);
    } catch (const std::exception&) {
        // Nothing changes; the next event or reconnect asks again.
        co_return false;
    }
    if (!self || self->isDisposed() || self->_epoch != epoch)
        co_return false;
    self->observeHome(home, generation);
    co_return true;
}

QCoro::Task<void> OwnAssistantNotifier::refreshChosenName()
{
    const std::optional<QString> teamId = activeTeamId();
    if (!teamId || !state().assistant)
        co_return;
    (void)co_await readHome(QPointer<OwnAssistantNotifier>(this), teamId);
}

QCoro::Task<std::optional<QString>> OwnAssistantNotifier::resolveActorId()
{
    if (const std::optional<QString> known = state().actorId())
        co_return known;
    const std::optional<QString> teamId = activeTeamId();
    if (!teamId)
        co_return std::nullopt;
    QPointer<OwnAssistantNotifier> self(this);
    if (!co_await readHome(self, teamId))
        co_return std::nullopt;
    co_return self->state().actorId();
}

QCoro::Task<void> OwnAssistantNotifier::rename(QString name)
{
    name = name.trimmed();
    if (!state().assistant || validateAssistantName(name))
        co_return;
    if (!_pendingName && !_inFlightName)
        _confirmedName = storedNameOf(state(), homeRoster());
    const std::optional<QString> target = _pendingName ? _pendingName : _inFlightName ? _inFlightName : _confirmedName;
    if (target == name && state().renameStatus != AssistantRenameStatus::failed) {
        if (const std::optional<Completer<>> running = _books->saves.running())
            co_await running->task();
        co_return;
    }
    const OwnAssistant assistant = *state().assistant;
    _pendingName = name;
    ++_generation;
    setState(OwnAssistantState{assistant, name, AssistantRenameStatus::saving, std::nullopt});
    relabel(assistant.actorId, assistantNameForViewer(assistant.agentType, name));
    const Completer<> running = _books->saves.join([&](quint64 loop) {
        spawn(drain(QPointer<OwnAssistantNotifier>(this), assistant, _epoch, loop), "assistant.rename");
    });
    co_await running.task();
}

QCoro::Task<void> OwnAssistantNotifier::drain(QPointer<OwnAssistantNotifier> self, OwnAssistant assistant,
                                              quint64 epoch, quint64 loop)
{
    Completer<> done = *self->_books->saves.running();
    QString sent;
    std::optional<QString> confirmed;
    std::optional<QString> failure;
    while (self && !self->isDisposed() && self->_epoch == epoch && self->_pendingName) {
        sent = *std::exchange(self->_pendingName, std::nullopt);
        self->_inFlightName = sent;
        const AssistantRenameCall call = self->_container.read(assistantRenameCallProvider).state();
        confirmed.reset();
        failure.reset();
        try {
            const Json answer = co_await call.send(assistant.actorId, sent);
            std::variant<QString, QString> outcome = ownAssistantConfirmedName(answer, sent);
            if (outcome.index() == 0)
                confirmed = std::get<0>(outcome);
            else
                failure = std::get<1>(outcome);
        } catch (const RoomCommandException& refusal) {
            failure = refusal.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Signed out, another user, or another assistant meanwhile: the result is dropped.
        if (!self || self->isDisposed() || self->_epoch != epoch)
            break;
        self->_inFlightName.reset();
        if (self->state().actorId() != assistant.actorId)
            break;
        if (confirmed) {
            self->_confirmedName = confirmed;
            self->persist(self->state().assistant->copyWith(confirmed));
        }
        if (self->_pendingName)
            continue;
        const OwnAssistant current = *self->state().assistant;
        if (confirmed) {
            self->relabel(assistant.actorId, assistantNameForViewer(current.agentType, *confirmed));
            self->setState(OwnAssistantState{current.copyWith(confirmed), std::nullopt, AssistantRenameStatus::idle,
                                             std::nullopt});
        } else {
            if (self->_confirmedName)
                self->relabel(assistant.actorId, assistantNameForViewer(current.agentType, *self->_confirmedName));
            OwnAssistant shown = current;
            shown.displayName = self->_confirmedName ? self->_confirmedName : assistant.displayName;
            self->setState(OwnAssistantState{shown, sent, AssistantRenameStatus::failed, failure});
        }
        break;
    }
    if (self && !self->isDisposed() && self->_epoch == epoch)
        self->_books->saves.finish(loop);
    done.complete();
}

const Provider<OwnAssistantNotifier> ownAssistantProvider{
    "ownAssistantProvider", [](StateContainer& container) { return std::make_unique<OwnAssistantNotifier>(container); }};

} // namespace tolvik
