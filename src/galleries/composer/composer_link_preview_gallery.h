#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class LinkPreviewService;
class MessageInputState;

// Composers whose text holds a web address: the preview card above the field
// (a page with a picture, a page with only its icon), from fixture previews.
class ComposerLinkPreviewGallery : public QWidget
{
public:
    explicit ComposerLinkPreviewGallery(QWidget* parent = nullptr);
    ~ComposerLinkPreviewGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<LinkPreviewService> _previews;
    std::vector<std::unique_ptr<MessageInputState>> _states;
};

} // namespace tolvik
