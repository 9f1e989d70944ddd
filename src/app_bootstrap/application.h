#pragma once

#include "app_bootstrap/launch_options.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tolvik {

class AppThemeApplier;
class MainWindow;
class StateContainer;
class SystemBrightnessSource;
class ThemeBridge;

// Start-up: reads the settings, applies the theme and opens the first window,
// or shows why it could not. One per process, made in main() after the
// QApplication.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(LaunchOptions options, QObject* parent = nullptr);
    ~Application() override;

    // Does what the options ask for and returns the process exit code.
    int run();

    // A normal start without entering the event loop: true when the main
    // window is up, false when a failure window shows failureText().
    bool start();
    // Runs the event loop after start(); non-zero when start failed.
    int exec();

    MainWindow* mainWindow() const;
    QWidget* failureWindow() const;
    const QString& failureText() const { return _failure; }

private:
    // Screenshots pin the brightness and skip the stored pack and the desktop's setting.
    void applyTheme(bool followState = true);
    void showFailure(const QString& text);
    int runScreenshot();
    int runListScreens();
    int runFirstFrameProbe();

    LaunchOptions _options;
    AppThemeApplier* _themeApplier = nullptr;
    // The main window's state; the theme state drives the theme through the bridge.
    StateContainer* _state = nullptr;
    SystemBrightnessSource* _systemBrightness = nullptr;
    ThemeBridge* _themeBridge = nullptr;
    QPointer<QWidget> _mainWindow;
    QPointer<QWidget> _failureWindow;
    QString _failure;
};

} // namespace tolvik
