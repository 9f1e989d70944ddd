#include "models/release/release_gates.h"

namespace tolvik {

ReleaseGatePlan releaseGatePlan(const std::optional<QString>& workspaceId, bool canEdit,
                                const std::optional<ReleaseGateState>& gate)
{
    if (!workspaceId || !canEdit)
        return {};
    if (!gate)
        return {{}, true};
    if (gate->verdict == QLatin1String("waiting")) {
        return {{{QStringLiteral("Approve"), ReleaseGateCommand::approve, true},
                 {QStringLiteral("Hold"), ReleaseGateCommand::hold, false}},
                false};
    }
    if (gate->verdict == QLatin1String("held")) {
        for (const ReleaseGateView& view : gate->views) {
            if (view.gateKey == QLatin1String("hold") && view.state == QLatin1String("vetoed"))
                return {{{QStringLiteral("Release"), ReleaseGateCommand::release, false}}, false};
        }
    }
    return {};
}

} // namespace tolvik
