#pragma once

#include "galleries/chat_content_gallery.h"

#include <QWidget>

namespace tolvik {

// Agent reply bodies and wizard messages with fixture data: working, stalled,
// failed with Retry, stopped, a full reply with steps, checklist, blocks,
// approvals and usage, a delegation, a browser task, choices and a plan card.
class AgentRepliesGallery : public ContentPartsColumn
{
public:
    explicit AgentRepliesGallery(QWidget* parent = nullptr);
};

} // namespace tolvik
