#pragma once

#include <QWidget>

namespace tolvik {

// Entity hover cards on their menu surface: a task with a status, facts and
// three people, a document with six (four shown), a room and a thread without
// people, and a long title cut at two lines.
class EntityCardsGallery : public QWidget
{
public:
    explicit EntityCardsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
