#pragma once

#include <QWidget>

namespace tolvik {

// The composer's desktop attachment menu, the entity picker (with its items,
// or after a failed load) and the editor of a sent message, with fixture data.
class ComposerPickersGallery : public QWidget
{
public:
    enum class Shows { attachMenu, entityPicker, entityPickerFailed, editField };

    explicit ComposerPickersGallery(Shows shows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
