#include "widgets/display/photo_library.h"

namespace tolvik {
namespace {

class UnavailablePhotoLibrary final : public PhotoLibrary
{
public:
    QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoAsset, int) override { co_return std::nullopt; }
};

PhotoLibrary*& photoLibraryOverride()
{
    static PhotoLibrary* library = nullptr;
    return library;
}

} // namespace

PhotoLibrary& PhotoLibrary::instance()
{
    static UnavailablePhotoLibrary unavailable;
    if (PhotoLibrary* library = photoLibraryOverride())
        return *library;
    return unavailable;
}

void PhotoLibrary::setInstanceForTesting(PhotoLibrary* library)
{
    photoLibraryOverride() = library;
}

} // namespace tolvik
