#pragma once

#include <QWidget>

namespace tolvik {

class OverlayHost;
class SnackBarHost;

// Panels, sheets, toasts and the small display controls, for screenshots and
// the eye. A confirmation is open over it: a dialog from 768 points of width,
// a bottom sheet below.
class PanelsGallery : public QWidget
{
public:
    explicit PanelsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    bool _panelOpened = false;
};

} // namespace tolvik
