#include "providers/assistant/assistant_wake.h"

#include "providers/auth/auth_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/session/account_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "utils/async/drain_loop.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

// Signed out (no chat) there is no account to save for.
QCoro::Task<Json> assistantWakeSend(ChatService* chat, QString actorId, AgentWake wake)
{
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->updateActorWake(std::move(actorId), wake.notWhen, wake.when);
}

// Ids are text on the wire; a number is taken as its text, anything else as no id.
QString assistantWakeActorText(const Json& stored)
{
    if (!stored.is_object() || !stored.contains("actor_id"))
        return QString();
    const Json& id = stored["actor_id"];
    if (id.is_string())
        return id.get<QString>();
    if (id.is_number_integer())
        return displayText(id);
    return QString();
}

} // namespace

const Provider<ValueNotifier<AssistantWakeCall>> assistantWakeCallProvider{
    "assistantWakeCallProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        ChatService* chat = session ? &session->chat() : nullptr;
        return std::make_unique<ValueNotifier<AssistantWakeCall>>(AssistantWakeCall{
            [chat](QString actorId, AgentWake wake) { return assistantWakeSend(chat, std::move(actorId), wake); }});
    }};

struct AssistantWakeNotifier::Books
{
    DrainLoop saves;
};

AssistantWakeNotifier::AssistantWakeNotifier(StateContainer& container, SessionManager* sessions)
    : StateNotifier(AssistantWakeState{})
    , _container(container)
    , _sessions(sessions ? *sessions : signInSessionsOf(container))
    , _books(std::make_unique<Books>())
{
    auto& userId = container.read(ownUserIdProvider);
    listen(userId, this, [this](const std::optional<QString>& now) {
        if (!isDisposed() && now != _userId)
            rebuild(now);
    });
    rebuild(userId.state());
}

AssistantWakeNotifier::~AssistantWakeNotifier()
{
    if (!isDisposed())
        dispose();
}

void AssistantWakeNotifier::onDispose()
{
    ++_epoch;
}

void AssistantWakeNotifier::rebuild(const std::optional<QString>& userId)
{
    ++_epoch;
    _userId = userId;
    _pendingWake.reset();
    _inFlightWake.reset();
    _books->saves.reset();
    setState(AssistantWakeState{});
    if (userId)
        hydrate(*userId);
}

void AssistantWakeNotifier::hydrate(const QString& userId)
{
    const std::optional<Json> stored = _sessions.getOwnAssistantWake(userId);
    if (!stored)
        return;
    const QString actorId = assistantWakeActorText(*stored);
    if (actorId.isEmpty() || _userId != userId || state().wake)
        return;
    const Json* wake = JsonRead::object(*stored, "wake");
    setState(AssistantWakeState{actorId, AgentWake::fromJson(wake ? *wake : Json()), std::nullopt,
                                WakeSaveStatus::idle, std::nullopt});
}

void AssistantWakeNotifier::observe(const QString& actorId, const Json& wakeJson)
{
    if (actorId.isEmpty() || _pendingWake || _inFlightWake)
        return;
    // A failed save of this assistant stays on screen until the user acts on it.
    if (state().status == WakeSaveStatus::failed && state().actorId == actorId)
        return;
    adopt(actorId, AgentWake::fromJson(wakeJson));
}

void AssistantWakeNotifier::adopt(const QString& actorId, const AgentWake& wake)
{
    setState(AssistantWakeState{actorId, wake, std::nullopt, WakeSaveStatus::idle, std::nullopt});
    if (_userId) {
        Json stored = Json::object();
        stored["actor_id"] = actorId;
        stored["wake"] = wake.toJson();
        _sessions.saveOwnAssistantWake(*_userId, stored);
    }
}

QCoro::Task<void> AssistantWakeNotifier::save(AgentWake wake)
{
    wake = wake.trimmed();
    const std::optional<QString> actorId = state().actorId;
    if (!actorId || !wake.isValid())
        co_return;
    const AgentWake target = _pendingWake     ? *_pendingWake
                             : _inFlightWake  ? *_inFlightWake
                             : state().wake   ? *state().wake
                                              : AgentWake{};
    if (wake.sameAs(target) && state().status != WakeSaveStatus::failed) {
        if (const std::optional<Completer<>> running = _books->saves.running())
            co_await running->task();
        co_return;
    }
    _pendingWake = wake;
    setState(AssistantWakeState{actorId, state().wake, wake, WakeSaveStatus::saving, std::nullopt});
    const Completer<> running = _books->saves.join([&](quint64 loop) {
        spawn(drain(QPointer<AssistantWakeNotifier>(this), *actorId, _epoch, loop), "assistant.wake");
    });
    co_await running.task();
}

QCoro::Task<void> AssistantWakeNotifier::drain(QPointer<AssistantWakeNotifier> self, QString actorId, quint64 epoch,
                                               quint64 loop)
{
    Completer<> done = *self->_books->saves.running();
    while (self && !self->isDisposed() && self->_epoch == epoch && self->_pendingWake) {
        const AgentWake sent = *std::exchange(self->_pendingWake, std::nullopt);
        self->_inFlightWake = sent;
        const AssistantWakeCall call = self->_container.read(assistantWakeCallProvider).state();
        std::optional<AgentWake> confirmed;
        std::optional<QString> failure;
        try {
            const Json answer = co_await call.send(actorId, sent);
            const Json* stored = JsonRead::object(answer, "wake");
            confirmed = AgentWake::fromJson(stored ? *stored : Json());
        } catch (const RoomCommandException& refusal) {
            failure = refusal.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Signed out, another user, or disposed meanwhile: the result is dropped.
        if (!self || self->isDisposed() || self->_epoch != epoch)
            break;
        self->_inFlightWake.reset();
        if (self->state().actorId != actorId)
            break;
        // Newer rules wait: this answer is neither shown nor stored.
        if (self->_pendingWake)
            continue;
        if (confirmed)
            self->adopt(actorId, *confirmed);
        else
            self->setState(AssistantWakeState{actorId, self->state().wake, sent, WakeSaveStatus::failed, failure});
        break;
    }
    if (self && !self->isDisposed() && self->_epoch == epoch)
        self->_books->saves.finish(loop);
    done.complete();
}

const Provider<AssistantWakeNotifier> assistantWakeProvider{
    "assistantWakeProvider", [](StateContainer& container) { return std::make_unique<AssistantWakeNotifier>(container); }};

} // namespace tolvik
