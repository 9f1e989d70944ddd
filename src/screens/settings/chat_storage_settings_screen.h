#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>

namespace tolvik {

class AppButton;
class SettingsSwitchRow;
class StateContainer;

// Whether received photos and videos go to Downloads, and the reset of the
// chat cache. Embedded in the settings without a bar; the route's page adds
// one titled "Chat storage".
class ChatStorageSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool showAppBar = false;
        // The reset; empty: ChatStorageReset::resetChatCache over the window's account.
        std::function<QCoro::Task<void>()> reset;
        // Whether the device lets the app add to its photo library; empty: asks the device.
        std::function<bool()> photoLibraryAccess;
        // What the bar's back button does; empty: no back button.
        std::function<void()> back;
    };

    ChatStorageSettingsScreen(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~ChatStorageSettingsScreen() override;

    bool isResetting() const { return _resetting; }
    SettingsSwitchRow* saveReceivedRow() const { return _switch; }
    AppButton* resetButton() const { return _resetButton; }
    QWidget* appBar() const { return _appBar; }

    [[nodiscard]] QCoro::Task<void> onSaveReceivedChanged(bool value);
    [[nodiscard]] QCoro::Task<void> onResetTapped();

private:
    void showResetting();
    void showNote(const QString& text, qint64 durationMs);

    StateContainer* _state;
    Options _options;
    bool _resetting = false;
    QWidget* _appBar = nullptr;
    SettingsSwitchRow* _switch = nullptr;
    AppButton* _resetButton = nullptr;
};

} // namespace tolvik
