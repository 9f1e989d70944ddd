#pragma once

#include "models/release/appcast_version_info.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Reads the update feed among the app's assets (not the remote one the
// updater polls) and keeps the first successful result for the process.
class AppcastService
{
public:
    static inline const QString kAssetPath = QStringLiteral(":/assets/appcast-staging.xml");

    // The feed's text; none when it cannot be read.
    using AssetLoader = std::function<std::optional<QString>()>;

    explicit AppcastService(AssetLoader loader);

    static AppcastService& instance();

    // None when the feed is missing, malformed or lacks a version or build; never throws.
    [[nodiscard]] QCoro::Task<std::optional<AppcastVersionInfo>> getLatestVersionInfo();

    // The first item of the first channel of `xml`.
    static std::optional<AppcastVersionInfo> parse(const QString& xml);

private:
    AssetLoader _loader;
    std::optional<AppcastVersionInfo> _cached;
};

} // namespace tolvik
