#pragma once

#include <memory>

namespace tolvik {

// Link previews of chat messages. Until link previews install their cache there is
// nothing to clear.
class LinkPreviewService
{
public:
    virtual ~LinkPreviewService() = default;
    static LinkPreviewService& instance();
    // null: back to the empty one.
    static void install(std::shared_ptr<LinkPreviewService> service);

    virtual void clearCache() {}
};

} // namespace tolvik
