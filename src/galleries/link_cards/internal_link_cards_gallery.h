#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class InternalLinkPreviewSource;

// A comment-like text with its in-app link cards under it: a task, a
// meeting, a document the viewer may not open, and one still loading; then a
// text without links, which adds nothing.
class InternalLinkCardsGallery final : public QWidget
{
public:
    explicit InternalLinkCardsGallery(QWidget* parent = nullptr);
    ~InternalLinkCardsGallery() override;

private:
    std::unique_ptr<InternalLinkPreviewSource> _previews;
};

} // namespace tolvik
