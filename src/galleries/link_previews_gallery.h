#pragma once

#include "galleries/chat_content_gallery.h"

#include <memory>

namespace tolvik {


// Web link cards with fixture previews (no page is fetched): full cards loaded,
// loading and without a preview, compact cards under text, own and others'.
class LinkPreviewsGallery : public ContentPartsColumn
{
public:
    explicit LinkPreviewsGallery(QWidget* parent = nullptr);
    ~LinkPreviewsGallery() override;
};

} // namespace tolvik
