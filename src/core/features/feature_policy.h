#pragma once

#include "core/features/app_feature.h"
#include "core/features/build_channel.h"
#include "core/features/workspace_module.h"

#include <optional>

namespace tolvik {

enum class FeaturePolicyReason { releaseUnavailable, moduleDisabled };

// The inputs of one decision.
struct FeaturePolicyContext
{
    BuildChannel channel = BuildChannel::production;
    WorkspaceModuleSet enabledModules;      // switched on in the active workspace
    WorkspaceModuleSet anyWorkspaceModules; // switched on anywhere; filled only for any-workspace features

    FeaturePolicyContext withAnyWorkspaceModules(WorkspaceModuleSet modules) const
    {
        FeaturePolicyContext copy = *this;
        copy.anyWorkspaceModules = std::move(modules);
        return copy;
    }
    bool operator==(const FeaturePolicyContext&) const = default;
};

struct FeaturePolicyDecision
{
    bool available = true;
    bool visible = true;
    std::optional<FeaturePolicyReason> reason;

    static FeaturePolicyDecision open() { return {true, true, std::nullopt}; }
    static FeaturePolicyDecision closedByRelease() { return {false, false, FeaturePolicyReason::releaseUnavailable}; }
    static FeaturePolicyDecision closedByModule() { return {false, false, FeaturePolicyReason::moduleDisabled}; }
    bool operator==(const FeaturePolicyDecision&) const = default;
};

// The release check wins over the module check.
FeaturePolicyDecision resolveFeaturePolicy(AppFeature feature, const FeaturePolicyContext& context);
// True exactly for features whose lowest channel is alpha (never for switched-off ones).
bool isAlphaFeature(AppFeature feature);
std::optional<WorkspaceModule> requiredModuleOf(AppFeature feature);
ModuleScope moduleScopeOf(AppFeature feature);
// Whether some feature needing `module` is available on `channel` with the module on.
bool moduleReachesChannel(WorkspaceModule module, BuildChannel channel);

} // namespace tolvik
