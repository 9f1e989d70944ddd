#include "core/calls/call_handoff_rules.h"

#include "core/calls/call_card_state.h"

namespace tolvik {
namespace {

QString callHandoffText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QString callRoutingActionName(CallRoutingAction action)
{
    switch (action) {
    case CallRoutingAction::none:
        return QStringLiteral("none");
    case CallRoutingAction::bind:
        return QStringLiteral("bind");
    case CallRoutingAction::rebind:
        return QStringLiteral("rebind");
    case CallRoutingAction::teardown:
        return QStringLiteral("teardown");
    }
    return {};
}

CallRoutingAction CallRoutingRebind::decide(bool bootstrapSucceeded, const std::optional<QString>& bound,
                                            const std::optional<QString>& next)
{
    if (!next)
        return bound ? CallRoutingAction::teardown : CallRoutingAction::none;
    if (!bound)
        return bootstrapSucceeded ? CallRoutingAction::rebind : CallRoutingAction::bind;
    return *bound == *next ? CallRoutingAction::none : CallRoutingAction::rebind;
}

QString callSweepBlockName(CallSweepBlock block)
{
    switch (block) {
    case CallSweepBlock::answerInFlight:
        return QStringLiteral("answerInFlight");
    case CallSweepBlock::trackedSession:
        return QStringLiteral("trackedSession");
    case CallSweepBlock::callPage:
        return QStringLiteral("callPage");
    case CallSweepBlock::voiceCallKit:
        return QStringLiteral("voiceCallKit");
    }
    return {};
}

std::optional<CallSweepBlock> CallOrphanSweep::blocks(const CallSweepSignals& signals)
{
    if (!signals.answeredRecently.isEmpty())
        return CallSweepBlock::answerInFlight;
    if (signals.trackedSession && !signals.trackedSession->isEmpty())
        return CallSweepBlock::trackedSession;
    if (signals.callPageActive)
        return CallSweepBlock::callPage;
    if (signals.voiceCallActive)
        return CallSweepBlock::voiceCallKit;
    return std::nullopt;
}

bool isCallSessionOver(const Json& session)
{
    const QString endedAt = callHandoffText(session, "ended_at");
    const QString status = callHandoffText(session, "status");
    if (CallCardState::isTerminal(endedAt.isEmpty() ? std::nullopt : std::optional<QString>(endedAt),
                                  status.isEmpty() ? std::nullopt : std::optional<QString>(status)))
        return true;
    // Final statuses older session records also carry, in any case.
    static const QSet<QString> alsoFinal{QStringLiteral("ended"),    QStringLiteral("completed"),
                                         QStringLiteral("cancelled"), QStringLiteral("declined"),
                                         QStringLiteral("missed"),   QStringLiteral("rejected"),
                                         QStringLiteral("failed")};
    return alsoFinal.contains(status.toLower());
}

std::optional<QString> CallOrphanSweep::settledJoinOffer(const QString& kind, const Json& data, const QString& userId)
{
    const QString sessionId = callHandoffText(data, "session_id");
    if (sessionId.isEmpty())
        return std::nullopt;
    if (kind == u"calls.ended")
        return sessionId;
    if (kind != u"calls.session")
        return std::nullopt;
    if (isCallSessionOver(data))
        return sessionId;
    const auto participants = data.find("participants");
    if (participants == data.end() || !participants->is_array())
        return std::nullopt;
    for (const Json& entry : *participants) {
        const bool isUser = callHandoffText(entry, "user_id") == userId;
        const bool left = entry.is_object() && entry.contains("left_at") && !entry["left_at"].is_null();
        if (isUser && !left)
            return std::nullopt;
    }
    return sessionId;
}

} // namespace tolvik
