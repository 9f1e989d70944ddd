#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class DocumentAttachLook { taskSection, addToDocument };

// A task's documents section (editable with a loaded and an unavailable row, and read-only
// without documents), or the add-to-document panel over a small list with the current document.
class DocumentAttachGallery : public QWidget
{
public:
    explicit DocumentAttachGallery(DocumentAttachLook look, QWidget* parent = nullptr);
    ~DocumentAttachGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
