#pragma once

#include "galleries/kit/gallery_backdrop.h"

#include <functional>

namespace tolvik {

// The composer's desktop attachment menu, the entity picker (with its items,
// or after a failed load) and the editor of a sent message, with fixture data.
class ComposerPickersGallery : public GalleryBackdrop
{
public:
    enum class Shows { attachMenu, entityPicker, entityPickerFailed, editField };

    explicit ComposerPickersGallery(Shows shows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void afterShown() override;

private:
    std::function<void()> _openPicker; // the picker opens over the page once it is shown
};

} // namespace tolvik
