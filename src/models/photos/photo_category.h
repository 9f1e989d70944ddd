#pragma once

#include "models/photos/photo_asset.h"

#include <QString>

#include <optional>

namespace tolvik {

enum class PhotoAccess { notDetermined, restricted, denied, full, limited };

// An album of the library ("category"): never empty in a list from categories().
struct PhotoCategory
{
    QString id;
    QString name;
    int count = 0;
    std::optional<PhotoAsset> cover; // the newest asset

    bool operator==(const PhotoCategory&) const = default;
};

} // namespace tolvik
