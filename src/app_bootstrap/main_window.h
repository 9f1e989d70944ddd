#pragma once

#include <QSize>
#include <QWidget>

namespace tolvik {

class OverlayHost;
class SnackBarHost;

// The main window. Until sign-in exists it shows the theme ground with the
// product name; every window carries an overlay host and a snack bar host.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1200, 780};
    static constexpr QSize kMinimumSize{720, 480};

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    OverlayHost* overlayHost() const { return _overlays; }
    SnackBarHost* snackBars() const { return _snackBars; }
    bool hasPaintedFirstFrame() const { return _painted; }

Q_SIGNALS:
    // Once, right after the window's content painted for the first time.
    void firstFramePainted();

private:
    void contentPainted();

    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snackBars = nullptr;
    bool _painted = false;
};

} // namespace tolvik
