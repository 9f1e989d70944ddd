#include "providers/linked_work/linked_threads.h"

#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"

namespace tolvik {

const Computed<bool> linkedWorkAvailableProvider{"linkedWorkAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::linkedWork)).available;
}};

// Until the window installs its own (screens/linked_work), there is no thread to open beside a page.
const Provider<ValueNotifier<LinkedThreadCalls>> linkedThreadCallsProvider{
    "linkedThreadCallsProvider", [](StateContainer&) {
        LinkedThreadCalls calls;
        calls.startPrivateWendoThread = [](QString, QString) -> QCoro::Task<std::optional<ChatRoom>> {
            co_return std::nullopt;
        };
        calls.openLinkedThread = [](const ChatRoom&) {};
        return std::make_unique<ValueNotifier<LinkedThreadCalls>>(std::move(calls));
    }};

} // namespace tolvik
