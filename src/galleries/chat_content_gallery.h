#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class InternalLinkPreviewSource;
class MessageContentView;

// The message content parts in a plain column with fixture data: text with
// every token kind, Markdown, collapsed text, and link cards in each state.
class ChatContentGallery : public QWidget
{
public:
    explicit ChatContentGallery(QWidget* parent = nullptr);
    ~ChatContentGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::unique_ptr<InternalLinkPreviewSource> _previews;
    std::vector<std::unique_ptr<MessageContentView>> _parts;
    std::vector<QRect> _places;
};

} // namespace tolvik
