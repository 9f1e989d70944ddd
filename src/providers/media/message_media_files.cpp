#include "providers/media/message_media_files.h"

#include "services/media/local_media_copy.h"

#include <utility>

namespace tolvik {

QCoro::Task<QString> messageMediaFileFor(MessageMediaFileRequest request)
{
    LocalMediaRequest local;
    local.url = std::move(request.url);
    local.name = std::move(request.name);
    local.fallbackName = std::move(request.fallbackName);
    local.ownMessage = request.ownMessage;
    local.purpose = request.forEditing ? LocalMediaPurpose::edit : LocalMediaPurpose::share;
    local.folder = std::move(request.folder);
    return localMediaFileFor(std::move(local));
}

} // namespace tolvik
