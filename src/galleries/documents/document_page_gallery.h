#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class DocumentPageGalleryLook { plain, draft };

// The document page as a reader sees it without the web editor: the title over the read-only
// rendering of a planning document, or an assistant's pending draft of it in the body's place, in
// a window scope of its own.
class DocumentPageGallery : public QWidget
{
public:
    explicit DocumentPageGallery(DocumentPageGalleryLook look = DocumentPageGalleryLook::plain,
                                 QWidget* parent = nullptr);
    ~DocumentPageGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
