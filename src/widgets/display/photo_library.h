#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvik {

enum class AssetMediaType { other, image, video, audio };

// An asset of the device's photo library.
struct PhotoAsset
{
    QString id;
    AssetMediaType type = AssetMediaType::other;
};

// The device's photo library. Linux desktops have none: the default answers
// no thumbnail, which callers show as a placeholder. Tests install a fake.
class PhotoLibrary
{
public:
    virtual ~PhotoLibrary() = default;
    // Encoded image bytes of a `size` x `size` thumbnail, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoAsset asset, int size) = 0;

    static PhotoLibrary& instance();
    // Null restores the default.
    static void setInstanceForTesting(PhotoLibrary* library);
};

} // namespace tolvik
