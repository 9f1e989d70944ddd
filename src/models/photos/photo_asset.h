#pragma once

#include <QString>
#include <QtGlobal>

namespace tolvik {

enum class AssetMediaType { other, image, video, audio };

// An asset of the computer's photo library; its id is the file's path.
struct PhotoAsset
{
    QString id;
    AssetMediaType type = AssetMediaType::other;
    qint64 modifiedMs = 0;

    bool operator==(const PhotoAsset&) const = default;
};

} // namespace tolvik
