#pragma once

#include <QWidget>

namespace tolvik {

// The composer's desktop attachment menu and the entity picker (with its
// items, or after a failed load), with fixture data.
class ComposerPickersGallery : public QWidget
{
public:
    enum class Shows { attachMenu, entityPicker, entityPickerFailed };

    explicit ComposerPickersGallery(Shows shows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
