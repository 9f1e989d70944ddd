#include "services/link_preview/link_preview_service.h"

namespace tolvik {

namespace {
std::shared_ptr<LinkPreviewService>& linkPreviewServiceSlot()
{
    static std::shared_ptr<LinkPreviewService> slot = std::make_shared<LinkPreviewService>();
    return slot;
}
} // namespace

LinkPreviewService& LinkPreviewService::instance()
{
    return *linkPreviewServiceSlot();
}

void LinkPreviewService::install(std::shared_ptr<LinkPreviewService> service)
{
    linkPreviewServiceSlot() = service ? std::move(service) : std::make_shared<LinkPreviewService>();
}

} // namespace tolvik
