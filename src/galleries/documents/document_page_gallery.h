#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The document page as a reader sees it without the web editor: the title over the read-only
// rendering of a planning document, in a window scope of its own.
class DocumentPageGallery : public QWidget
{
public:
    explicit DocumentPageGallery(QWidget* parent = nullptr);
    ~DocumentPageGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
