#pragma once

#include "models/assistant/agent_wake.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/auth/session_manager.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

enum class WakeSaveStatus { idle, saving, failed };

struct AssistantWakeState
{
    std::optional<QString> actorId;
    // Last confirmed by the server, or read from this device; none until known.
    std::optional<AgentWake> wake;
    // The rules being saved, kept after a failure for a retry.
    std::optional<AgentWake> draft;
    WakeSaveStatus status = WakeSaveStatus::idle;
    std::optional<QString> error;

    bool operator==(const AssistantWakeState&) const = default;
};

// ChatService::updateActorWake; a function is replaced only by an override, never compared.
struct AssistantWakeCall
{
    std::function<QCoro::Task<Json>(QString actorId, AgentWake wake)> send;
    bool operator==(const AssistantWakeCall&) const { return true; }
};
extern const Provider<ValueNotifier<AssistantWakeCall>> assistantWakeCallProvider;

// The wake rules of the user's assistant: learnt from assistant home answers
// (handed over by the own assistant), kept on this device per user, and saved
// like the name: shown at once, one call at a time, only the newest waiting
// rules sent next, a failure keeping its draft. Starts afresh for every
// signed-in user, dropping what a former user's calls bring back.
class AssistantWakeNotifier final : public StateNotifier<AssistantWakeState>
{
public:
    explicit AssistantWakeNotifier(StateContainer& container, SessionManager* sessions = nullptr);
    ~AssistantWakeNotifier() override;

    // The "agent_wake" value of an assistant home answer for `actorId`.
    void observe(const QString& actorId, const Json& wakeJson);
    // Completes when the send loop it joined or started ends.
    [[nodiscard]] QCoro::Task<void> save(AgentWake wake);

    const std::optional<QString>& userId() const { return _userId; }

private:
    struct Books;
    void rebuild(const std::optional<QString>& userId);
    void hydrate(const QString& userId);
    void adopt(const QString& actorId, const AgentWake& wake);
    void onDispose() override;
    [[nodiscard]] static QCoro::Task<void> drain(QPointer<AssistantWakeNotifier> self, QString actorId, quint64 epoch,
                                                 quint64 loop);

    StateContainer& _container;
    SessionManager _sessions;
    std::optional<QString> _userId;
    std::optional<AgentWake> _pendingWake;
    std::optional<AgentWake> _inFlightWake;
    quint64 _epoch = 0; // which rebuild async work belongs to
    std::unique_ptr<Books> _books;
};

extern const Provider<AssistantWakeNotifier> assistantWakeProvider;

} // namespace tolvik
