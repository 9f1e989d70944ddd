#pragma once

#include <QWidget>

class QPaintEvent;

namespace tolvik {

// The linked-products block with fixture links: named, unnamed and workspace
// only, and the block after a failed reload.
class EmbedLinksGallery : public QWidget
{
public:
    explicit EmbedLinksGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
