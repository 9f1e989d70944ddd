#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class DocumentImportLook { link, upload };

// The import screen: the link tab with a known site's address and its title filled, or the
// upload tab with a file picked and the creation holder's last failure shown.
class DocumentImportGallery : public QWidget
{
public:
    explicit DocumentImportGallery(DocumentImportLook look, QWidget* parent = nullptr);
    ~DocumentImportGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
