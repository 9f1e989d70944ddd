#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The small parts of a document page's header: the kind pill, the plan state badge, the viewers
// of the page with their count, the export and document actions triggers, in a reading column.
class DocumentHeaderPartsGallery : public QWidget
{
public:
    explicit DocumentHeaderPartsGallery(QWidget* parent = nullptr);
    ~DocumentHeaderPartsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
