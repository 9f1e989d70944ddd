#pragma once

#include <QWidget>

namespace tolvik {

// The controls around the document editor: titles (filled, empty and editable, empty and read
// only) over a read-only Markdown body.
class DocumentEditorGallery : public QWidget
{
public:
    explicit DocumentEditorGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
