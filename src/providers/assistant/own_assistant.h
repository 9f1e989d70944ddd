#pragma once

#include "models/agents/own_assistant.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/auth/session_manager.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

enum class AssistantRenameStatus { idle, saving, failed };

struct OwnAssistantState
{
    std::optional<OwnAssistant> assistant;
    // The name being saved; kept after a failure so it can be offered again.
    std::optional<QString> pendingName;
    AssistantRenameStatus renameStatus = AssistantRenameStatus::idle;
    std::optional<QString> renameError;

    std::optional<QString> actorId() const
    {
        return assistant ? std::optional<QString>(assistant->actorId) : std::nullopt;
    }
    bool operator==(const OwnAssistantState&) const = default;
};

// The ways out of the holder, each a provider so a scope can replace it.
// A function is replaced only by an override, never compared.
struct AssistantHomeCall
{
    std::function<QCoro::Task<Json>(std::optional<QString> teamId)> fetch;
    bool operator==(const AssistantHomeCall&) const { return true; }
};
struct AssistantRenameCall
{
    std::function<QCoro::Task<Json>(QString actorId, QString name)> send;
    bool operator==(const AssistantRenameCall&) const { return true; }
};
struct AssistantHomeEvents
{
    // Subscribes to "assistant_home.changed" on the inbox; returns the unsubscriber.
    GatewayCatchUp<int>::EventSource subscribe;
    bool operator==(const AssistantHomeEvents&) const { return true; }
};
// Where a new name of an actor goes: the rosters shown now, and the chat cache.
struct AssistantRosterLabels
{
    std::function<void(const QString& actorId, const QString& name)> relabel;
    std::function<void(const QString& actorId, const QString& name)> persist;
    // The roster of a room as the chat holder has it; empty without one.
    std::function<QList<ChatParticipant>(const QString& roomId)> roster;
    bool operator==(const AssistantRosterLabels&) const { return true; }
};

// ApiService::getAssistantHome.
extern const Provider<ValueNotifier<AssistantHomeCall>> assistantHomeCallProvider;
// ChatService::renameActor.
extern const Provider<ValueNotifier<AssistantRenameCall>> assistantRenameCallProvider;
// The inbox router's "assistant_home.changed" events.
extern const Provider<ValueNotifier<AssistantHomeEvents>> assistantHomeEventsProvider;
// The window's chat holder when it exists; nothing otherwise (the holder
// reads the cache the rename also reached).
extern const Provider<ValueNotifier<AssistantRosterLabels>> assistantRosterLabelsProvider;
// The signed-in user's display name; none signed out or when blank.
extern const Computed<std::optional<QString>> signedInUserNameProvider;

// The user's assistant as far as this window knows it (stored, from the
// assistant home, from events and reconnects, from chat screens that meet it),
// and its renaming: optimistic, one call at a time, only the newest waiting
// name sent, rolled back on failure. Starts afresh for every signed-in user.
class OwnAssistantNotifier final : public StateNotifier<OwnAssistantState>
{
public:
    explicit OwnAssistantNotifier(StateContainer& container, SessionManager* sessions = nullptr);
    ~OwnAssistantNotifier() override;

    // A home response fetched when the generation was `generation`.
    void observeHome(const Json& home, int generation);
    // A newly met actor id of the user's assistant (no-op for the known one).
    void observeActorId(const QString& actorId, const QString& agentType = QStringLiteral("wendo"));
    // The server's chosen name, unless a rename was accepted since `generation`.
    void observeChosenName(const QString& actorId, const Json& chosenName, int generation);
    // Refetches the assistant home of the active workspace; never throws.
    [[nodiscard]] QCoro::Task<void> refreshChosenName();
    // The known actor id, else the assistant home's; none when unreachable.
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveActorId();
    // Completes when the send loop it joined or started ends.
    [[nodiscard]] QCoro::Task<void> rename(QString name);

    // Bumped by every accepted rename; 0 after each rebuild.
    int generation() const { return _generation; }
    const std::optional<QString>& userId() const { return _userId; }

    // The stored name (see ownAssistantStoredNameProvider) for a state and home roster.
    static std::optional<QString> storedNameOf(const OwnAssistantState& state, const QList<ChatParticipant>& homeRoster);

private:
    struct Books;
    void rebuild(const std::optional<QString>& userId);
    void persist(const OwnAssistant& assistant);
    void relabel(const QString& actorId, const QString& name) const;
    void persistRoster(const QString& actorId, const QString& name) const;
    std::optional<QString> activeTeamId() const;
    void onDispose() override;
    QList<ChatParticipant> homeRoster() const;
    [[nodiscard]] static QCoro::Task<void> drain(QPointer<OwnAssistantNotifier> self, OwnAssistant assistant,
                                                 quint64 epoch, quint64 loop);
    // Reads the assistant home and takes in what it says; false when the read failed or the user changed.
    [[nodiscard]] static QCoro::Task<bool> readHome(QPointer<OwnAssistantNotifier> self, std::optional<QString> teamId);

    StateContainer& _container;
    SessionManager _sessions;
    std::optional<QString> _userId;
    std::optional<QString> _pendingName;
    std::optional<QString> _inFlightName;
    std::optional<QString> _confirmedName;
    int _generation = 0;
    quint64 _epoch = 0; // which rebuild async work belongs to
    std::unique_ptr<Books> _books;
};

extern const Provider<OwnAssistantNotifier> ownAssistantProvider;

// The actor id a home response names under "metadata" → "assistant_home" →
// "primary_agent_actor_id"; none when missing or empty.
std::optional<QString> primaryAgentActorIdOf(const Json& home);

// The stored name: the pending name while saving, else the assistant's display
// name, else its name in the home room's roster.
extern const Computed<std::optional<QString>> ownAssistantStoredNameProvider;
// The name the owner sees: "My Wendo" while nothing better is known.
extern const Computed<QString> ownAssistantDisplayNameProvider;

} // namespace tolvik
