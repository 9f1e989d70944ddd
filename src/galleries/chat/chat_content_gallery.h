#pragma once

#include "widgets/chat/transcript/message_content_host.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class InternalLinkPreviewSource;
class MessageContentView;

// Message content parts in a plain column, their widgets placed as a row would.
class ContentPartsColumn : public QWidget, private MessageContentHost
{
public:
    explicit ContentPartsColumn(QWidget* parent = nullptr);
    ~ContentPartsColumn() override;

protected:
    // Takes the parts over and lays them out `gap` points apart.
    void setParts(std::vector<std::unique_ptr<MessageContentView>> parts, int gap);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void contentSizeChanged() override { relayout(); }
    void contentNeedsPaint() override { update(); }

    std::vector<std::unique_ptr<MessageContentView>> _parts;
    std::vector<QRect> _places;
    int _gap = 20;
};

// The message content parts with fixture data: text with every token kind,
// Markdown, collapsed text, and link cards in each state.
class ChatContentGallery : public ContentPartsColumn
{
public:
    explicit ChatContentGallery(QWidget* parent = nullptr);
    ~ChatContentGallery() override;

private:
    std::unique_ptr<InternalLinkPreviewSource> _previews;
};

} // namespace tolvik
