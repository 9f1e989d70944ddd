#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvik {

class AppButton;
class SettingsOptionRow;

// The panel that rotates an embed's secret: keep the current secret working
// for a while, or revoke it at once. The confirm reads after the choice and
// turns to the destructive colour for the immediate one. While the rotation
// runs the choice is fixed and Cancel is disabled.
class EmbedRotatePanel : public QWidget
{
    Q_OBJECT

public:
    explicit EmbedRotatePanel(QWidget* parent = nullptr);
    ~EmbedRotatePanel() override;

    bool immediately() const { return _immediately; }
    bool running() const { return _running; }
    void choose(bool immediately);
    // Marks the rotation as running; it stays so until the panel closes.
    void setRunning();

    SettingsOptionRow* keepOption() const { return _keep; }
    SettingsOptionRow* revokeOption() const { return _revoke; }
    // Taken over by the panel that shows them.
    AppButton* cancelButton() const;
    AppButton* confirmButton() const;

Q_SIGNALS:
    void confirmed(bool immediately);
    void cancelled();

private:
    void rebuildOptions();

    bool _immediately = false;
    bool _running = false;
    QWidget* _options;
    SettingsOptionRow* _keep = nullptr;
    SettingsOptionRow* _revoke = nullptr;
    QPointer<AppButton> _cancel;
    QPointer<AppButton> _confirm;
};

} // namespace tolvik
