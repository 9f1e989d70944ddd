#include "providers/chat/composer/composer_state_providers.h"

namespace tolvik {

const FamilyProvider<ValueNotifier<std::optional<ComposerAudience>>, QString> composerAudienceProvider{
    "composerAudienceProvider",
    [](StateContainer&, const QString&) { return std::make_unique<ValueNotifier<std::optional<ComposerAudience>>>(); }};

const Computed<QSet<QString>> ownAgentIdsProvider{"ownAgentIdsProvider", [](Watch& w) {
    QSet<QString> ids;
    if (const std::optional<QString> own = w.watch(ownAssistantProvider).actorId())
        ids.insert(*own);
    for (const ConfiguredAgent& agent : w.watch(configuredAgentsProvider).agents) {
        if (agent.kind == ConfiguredAgentKind::personal)
            ids.insert(agent.actorId);
    }
    return ids;
}};

const Provider<ValueNotifier<std::optional<ExternalComposeRequest>>> externalComposeRequestProvider{
    "externalComposeRequestProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ExternalComposeRequest>>>(); }};

const Provider<ValueNotifier<QMap<QString, QString>>> composerHintsProvider{
    "composerHintsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QMap<QString, QString>>>(); }};

const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> composerHintProvider{
    "composerHintProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [roomId](Watch& w) -> std::optional<QString> {
            const QMap<QString, QString>& hints = w.watch(composerHintsProvider);
            const auto it = hints.constFind(roomId);
            return it == hints.constEnd() ? std::nullopt : std::optional<QString>(*it);
        });
    },
    FamilyOptions{.autoDispose = true}};

const Computed<bool> smartComposerEnabledProvider{"smartComposerEnabledProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::smartComposer)).available;
}};

} // namespace tolvik
