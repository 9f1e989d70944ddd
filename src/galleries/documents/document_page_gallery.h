#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// previewed: an old version in the body's place beside the docked history; historyDocked and
// historyOver: the history beside a wide page and in a narrow page's place; embedded: the bare
// page a meeting notepad holds.
enum class DocumentPageGalleryLook { plain, draft, previewed, historyDocked, historyOver, embedded };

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
