#pragma once

#include <QList>
#include <QWidget>

class QPaintEvent;

namespace tolvik {

// The blocks of an open embed card with fixture values: the look beside its
// preview, the room table being edited and a People list.
class EmbedEditorsGallery : public QWidget
{
public:
    explicit EmbedEditorsGallery(QWidget* parent = nullptr);
    ~EmbedEditorsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct EmbedEndUser;
// A few end users for galleries.
QList<EmbedEndUser> galleryEmbedPeople();

} // namespace tolvik
