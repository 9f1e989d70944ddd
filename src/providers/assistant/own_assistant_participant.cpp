#include "providers/assistant/own_assistant_participant.h"

namespace tolvik {

QString ownAssistantDefaultName()
{
    return QStringLiteral("Wendo");
}

const Computed<std::optional<ChatParticipant>> ownAssistantParticipantProvider{
    "ownAssistantParticipantProvider", [](Watch& w) -> std::optional<ChatParticipant> {
        const std::optional<QString>& actorId = w.watch(ownAssistantProvider);
        if (!actorId)
            return std::nullopt;
        const OwnAssistantNames& names = w.watch(ownAssistantNamesProvider);
        ChatParticipant p;
        p.id = *actorId;
        p.name = names.displayName.value_or(names.sharedName.value_or(ownAssistantDefaultName()));
        p.actorKind = QStringLiteral("agent");
        return p;
    }};

const Computed<QString> ownAssistantSharedNameProvider{"ownAssistantSharedNameProvider", [](Watch& w) {
    return w.watch(ownAssistantNamesProvider).sharedName.value_or(ownAssistantDefaultName());
}};

} // namespace tolvik
