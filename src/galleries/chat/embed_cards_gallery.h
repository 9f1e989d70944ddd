#pragma once

#include <QWidget>

class QPaintEvent;

namespace tolvik {

// Embed room cards with fixture data (offer cards, record strips, the memory
// section) and the thread actions a message offers in a few rooms.
class EmbedCardsGallery : public QWidget
{
public:
    explicit EmbedCardsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
