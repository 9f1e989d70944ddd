#pragma once

#include "galleries/chat/chat_content_gallery.h"

#include <memory>

namespace tolvik {


// Web link cards with fixture previews (no page is fetched): full cards loaded,
// loading and without a preview, compact cards under text, own and others'.
// With `xPosts`: cards of posts of the X service (photo, video, text only, own).
class LinkPreviewService;

class LinkPreviewsGallery : public ContentPartsColumn
{
public:
    explicit LinkPreviewsGallery(QWidget* parent = nullptr);
    explicit LinkPreviewsGallery(bool xPosts, QWidget* parent = nullptr);
    ~LinkPreviewsGallery() override;

private:
    std::shared_ptr<LinkPreviewService> _previews;
};

} // namespace tolvik
