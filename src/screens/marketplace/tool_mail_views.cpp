#include "screens/marketplace/tool_mail_views.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const ToolMailViews>>> toolMailViewsProvider{
    "toolMailViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const ToolMailViews>>>(nullptr);
    }};

QWidget* toolHostedMailSection(StateContainer& state, std::optional<QString> installationId)
{
    const std::shared_ptr<const ToolMailViews> views = state.read(toolMailViewsProvider).state();
    return views && views->hostedMailSection ? views->hostedMailSection(state, std::move(installationId)) : nullptr;
}

} // namespace tolvik
