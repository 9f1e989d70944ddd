#pragma once

#include "core/features/app_feature.h"
#include "models/chat/composer_audience.h"
#include "providers/agents/configured_agents.h"
#include "providers/assistant/own_assistant.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// The audience the user picked in a room's composer; none until picked.
inline const FamilyProvider<ValueNotifier<std::optional<ComposerAudience>>, QString> composerAudienceProvider{
    "composerAudienceProvider",
    [](StateContainer&, const QString&) { return std::make_unique<ValueNotifier<std::optional<ComposerAudience>>>(); }};

// The user's own assistant (when known) and every personal configured agent.
inline const Computed<QSet<QString>> ownAgentIdsProvider{"ownAgentIdsProvider", [](Watch& w) {
    QSet<QString> ids;
    if (const std::optional<QString> own = w.watch(ownAssistantProvider).actorId())
        ids.insert(*own);
    for (const ConfiguredAgent& agent : w.watch(configuredAgentsProvider).agents) {
        if (agent.kind == ConfiguredAgentKind::personal)
            ids.insert(agent.actorId);
    }
    return ids;
}};

// A room's composer is asked to prepare a text for sending outside.
struct ExternalComposeRequest
{
    QString content;
    bool hasFile = false;
    bool hasMailAttachments = false;
    QString roomId;
    std::optional<QString> sourceMessageId;

    bool operator==(const ExternalComposeRequest&) const = default;
};
inline const Provider<ValueNotifier<std::optional<ExternalComposeRequest>>> externalComposeRequestProvider{
    "externalComposeRequestProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ExternalComposeRequest>>>(); }};

// Draft room id -> the hint its composer shows; replaced as a whole when written.
inline const Provider<ValueNotifier<QMap<QString, QString>>> composerHintsProvider{
    "composerHintsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QMap<QString, QString>>>(); }};

// The hint of one room's composer, or none.
inline const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> composerHintProvider{
    "composerHintProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [roomId](Watch& w) -> std::optional<QString> {
            const QMap<QString, QString>& hints = w.watch(composerHintsProvider);
            const auto it = hints.constFind(roomId);
            return it == hints.constEnd() ? std::nullopt : std::optional<QString>(*it);
        });
    }};

// Whether the smart composer is on: the feature policy's decision.
inline const Computed<bool> smartComposerEnabledProvider{"smartComposerEnabledProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::smartComposer)).available;
}};

// What the composer of the open room does with an external compose request:
// the text to put in (mention tokens as their labels) and the audience to
// set, or none when the request is for another room (it stays set).
struct TakenComposeRequest
{
    QString text;
    std::optional<ComposerAudience> audience;

    bool operator==(const TakenComposeRequest&) const = default;
};
std::optional<TakenComposeRequest> takeExternalComposeRequest(StateContainer& container, const QString& openRoomId);

} // namespace tolvik
