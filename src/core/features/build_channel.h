#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The release track a workspace follows; the order is the rank, lowest first.
// A workspace on a higher channel sees everything a lower one sees.
enum class BuildChannel { production = 0, beta = 1, alpha = 2 };

inline constexpr BuildChannel kAllBuildChannels[] = {BuildChannel::production, BuildChannel::beta,
                                                     BuildChannel::alpha};

inline constexpr int buildChannelRank(BuildChannel channel)
{
    return static_cast<int>(channel);
}

// "production", "beta", "alpha": the stored and wire form.
QString buildChannelName(BuildChannel channel);
// "Stable", "Beta", "Alpha".
QString buildChannelDisplayName(BuildChannel channel);
// Exact names only.
std::optional<BuildChannel> tryParseBuildChannel(const QString& text);

} // namespace tolvik
