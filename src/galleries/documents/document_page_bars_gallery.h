#pragma once

#include <QWidget>

namespace tolvik {

// The strips a document page stands above its body: the read-only banner (to save, saving, and
// with a copy saved), the bars of mirrored copies (the owner's with its refresh, another's, one
// whose source removed it), the Notion write-back bar, and the duplicate banner's forms.
class DocumentPageBarsGallery : public QWidget
{
public:
    explicit DocumentPageBarsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
