#pragma once

#include <QWidget>

namespace tolvik {

// The forward picker open over a page, with a few rooms to pick from.
class ChatForwardPickerGallery : public QWidget
{
public:
    ChatForwardPickerGallery();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool _opened = false;
};

} // namespace tolvik
