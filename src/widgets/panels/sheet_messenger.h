#pragma once

#include <QWidget>

namespace tolvik {

class OverlayHost;
class SnackBarHost;

// Gives a sheet its own snack-bar host, so snack bars raised inside the sheet
// appear inside it rather than under it on the window.
class SheetMessenger : public QWidget
{
public:
    explicit SheetMessenger(QWidget* child, QWidget* parent = nullptr);

    SnackBarHost* snackBars() const { return _snacks; }

private:
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
};

} // namespace tolvik
