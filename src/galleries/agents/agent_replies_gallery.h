#pragma once

#include "galleries/chat/chat_content_gallery.h"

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

// The status pieces of agent replies: the glyph in each phase, status lines
// (one cut short), the error, stopped and awaiting-input blocks, and the
// activity lines of a room.
class AgentStatusGallery : public QWidget
{
public:
    explicit AgentStatusGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
