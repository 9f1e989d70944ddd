#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

class QEventLoop;

namespace tolvik {

class OverlayHost;
class Preferences;
class SnackBarHost;

// The main window: the splash until start-up mounts the root view, with an
// overlay host and a snack bar host.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1200, 780};
    // Narrow enough for the sheet layout below 768 points, down to a phone-sized window.
    static constexpr QSize kMinimumSize{360, 480};

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces what the window shows (the splash until the root view mounts);
    // the window owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    // Where the window's place and size are kept across restarts.
    static constexpr const char* kPlacementKey = "window.placement";
    // Takes the place and size last kept in `prefs` (none kept: the default size, placed by the
    // window manager) and keeps them there whenever the user moves or resizes the window.
    void keepPlacementIn(Preferences& prefs);

    // What Ctrl+Q runs: the app's quit, which asks first; unset, the application ends at once.
    void setQuitAction(std::function<void()> quit) { _quit = std::move(quit); }
    // What closing the window runs instead of closing it: the app's ordered end (the window hides
    // meanwhile); unset, the window closes as any.
    void setCloseAction(std::function<void()> close) { _close = std::move(close); }

    OverlayHost* overlayHost() const { return _overlays; }
    SnackBarHost* snackBars() const { return _snackBars; }
    bool hasPaintedFirstFrame() const { return _painted; }
    bool hasToldFirstFrame() const { return _told; }

    // Shows the window and returns once its first frame is told, or after `limitMs` without one (a
    // desktop slow to map the window, or one that keeps it unexposed, still gets the start). What
    // the start does after this is then behind a splash already on screen.
    void showAndAwaitFirstFrame(int limitMs);
    // Runs `work` once the first frame is told: on that turn, or on the next one when it was told
    // already.
    void whenFirstFrameTold(std::function<void()> work);

Q_SIGNALS:
    // Once, right after the window's content painted for the first time.
    void firstFramePainted();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files dropped where no view takes them are offered for sharing into a chat.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void contentPainted();
    void tellFirstFrame();
    void writePlacement();

    QWidget* _content = nullptr;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snackBars = nullptr;
    bool _painted = false;
    bool _told = false;
    // The loop showAndAwaitFirstFrame() waits in, while it does.
    QEventLoop* _firstFrameWait = nullptr;
    Preferences* _placement = nullptr;
    std::function<void()> _quit;
    std::function<void()> _close;
};

} // namespace tolvik
