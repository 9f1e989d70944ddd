#pragma once

#include <QWidget>

namespace tolvik {

// Reference chips, tags, labels and tree rows in their main looks.
class ChipsGallery : public QWidget
{
public:
    explicit ChipsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
