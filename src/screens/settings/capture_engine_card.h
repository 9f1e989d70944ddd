#pragma once

#include "providers/capture/capture_engine_notifier.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppButton;
class AppMenuField;
class AppSwitch;
class SettingsSwitchRow;
class StateContainer;

// The share of the limit in use, 0..1; 0 for a limit below 1 MB.
double captureStorageFraction(const CaptureStorageStats& stats);
// More than 90% of the limit in use: the bar turns to the danger colour.
bool captureStorageNearlyFull(const CaptureStorageStats& stats);
// "<used> MB / <max> MB  |  <frames> frames  |  <segments> audio segments".
QString captureStorageLine(const CaptureStorageStats& stats);

// The thin bar of the storage in use.
class CaptureStorageBar : public QWidget
{
public:
    explicit CaptureStorageBar(QWidget* parent = nullptr);
    void setStats(const CaptureStorageStats& stats);
    QColor fillColor() const;
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _fraction = 0;
    bool _nearlyFull = false;
};

// The settings card of the capture engine: on and off, the rate, the audio sources, the storage
// limit and what it takes, and deleting everything captured. The switch follows the host's
// reports, never the taps.
class CaptureEngineCard : public QWidget
{
    Q_OBJECT

public:
    explicit CaptureEngineCard(StateContainer& state, QWidget* parent = nullptr);
    ~CaptureEngineCard() override;

    AppSwitch* engineSwitch() const { return _switch; }
    CaptureStorageBar* storageBar() const { return _bar; }
    QLabel* storageText() const { return _storageText; }
    bool isBusy() const { return _busy; }

    [[nodiscard]] QCoro::Task<void> toggleCapture();
    [[nodiscard]] QCoro::Task<void> deleteAllData();

private:
    void render(const CaptureEngineUIState& state);

    CaptureEngineNotifier& _notifier;
    bool _busy = false;
    bool _rendered = false;
    QLabel* _icon = nullptr;
    AppSwitch* _switch = nullptr;
    AppButton* _oneFps = nullptr;
    AppButton* _twoFps = nullptr;
    SettingsSwitchRow* _systemAudio = nullptr;
    SettingsSwitchRow* _mic = nullptr;
    AppMenuField* _limit = nullptr;
    CaptureStorageBar* _bar = nullptr;
    QLabel* _storageText = nullptr;
};

} // namespace tolvik
