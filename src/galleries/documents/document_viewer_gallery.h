#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class DocumentViewerGalleryLook { office, officeOffline, fileCard, linkedError, noLink, importedError, linkedPage };

// The full-screen document viewer over fixture documents that need no server (signed out, so a
// file's address cannot be had), in a window scope of its own.
class DocumentViewerGallery : public QWidget
{
public:
    explicit DocumentViewerGallery(DocumentViewerGalleryLook look, QWidget* parent = nullptr);
    ~DocumentViewerGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
