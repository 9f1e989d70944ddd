#pragma once

#include <QWidget>

#include <memory>

class QTemporaryDir;

namespace tolvik {

class OverlayHost;
class Preferences;

// The reaction controls with fixture data: a row with chips, the emoji bar,
// the inline bar and the full picker's tiles; or the extra picker open.
class ReactionsGallery : public QWidget
{
public:
    enum class Shows { controls, extraPicker };

    explicit ReactionsGallery(Shows shows, QWidget* parent = nullptr);
    ~ReactionsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<Preferences> _preferences;
    OverlayHost* _overlays = nullptr;
};

} // namespace tolvik
