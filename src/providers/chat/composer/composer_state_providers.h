#pragma once

#include "core/features/app_feature.h"
#include "models/chat/composer/composer_audience.h"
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
extern const FamilyProvider<ValueNotifier<std::optional<ComposerAudience>>, QString> composerAudienceProvider;

// The user's own assistant (when known) and every personal configured agent.
extern const Computed<QSet<QString>> ownAgentIdsProvider;

// A room's composer is asked to prepare a text for sending outside.
struct ExternalComposeRequest
{
    QString content;
    bool hasFile = false;
    bool hasMailAttachments = false;
    QString roomId;
    std::optional<QString> sourceMessageId;
    // A send the queue could not keep, handed back: it goes before whatever the composer holds
    // now instead of replacing it.
    bool givenBack = false;

    bool operator==(const ExternalComposeRequest&) const = default;
};
extern const Provider<ValueNotifier<std::optional<ExternalComposeRequest>>> externalComposeRequestProvider;

// Draft room id -> the hint its composer shows; replaced as a whole when written.
extern const Provider<ValueNotifier<QMap<QString, QString>>> composerHintsProvider;

// The hint of one room's composer, or none.
extern const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> composerHintProvider;

// Whether the smart composer is on: the feature policy's decision.
extern const Computed<bool> smartComposerEnabledProvider;

// What the composer of the open room does with an external compose request:
// the text to put in (mention tokens as their labels) and the audience to
// set, or none when the request is for another room (it stays set).
struct TakenComposeRequest
{
    QString text;
    std::optional<ComposerAudience> audience;
    bool givenBack = false;

    bool operator==(const TakenComposeRequest&) const = default;
};
std::optional<TakenComposeRequest> takeExternalComposeRequest(StateContainer& container, const QString& openRoomId);

} // namespace tolvik
