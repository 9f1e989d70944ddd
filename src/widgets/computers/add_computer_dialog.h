#pragma once

#include "models/computers/computer_entry.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AdaptivePanel;
class AppInput;
class ComputerCommands;
class PanelRoute;

enum class InstallTarget { unixLike, windows }; // macOS or Linux, or Windows

struct AddComputerDialogOptions
{
    // Given by "Connect"; none when opened from an enrolment link.
    std::optional<QString> personalTeamId;
    // The code id of an enrolment link: a fresh install line for it is asked at once.
    std::optional<QString> enrollmentCodeId;
    // The personal team as it is known now (the teams may still be loading).
    std::function<std::optional<QString>()> currentPersonalTeamId;
    // The backend the fallback install lines fetch their installer from.
    QString backendUrl;
    Clock* clock = nullptr;         // required
    Scheduler* scheduler = nullptr; // required
};

// "Add your computer": gets a one-time enrolment code, shows the install line to paste on the
// machine and follows the code until the machine connects, the install fails or the code expires.
// Closing it stops following; nothing is sent.
class AddComputerDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kSlowWaitMs = 180000;

    AddComputerDialog(ComputerCommands& commands, AddComputerDialogOptions options, QWidget* parent = nullptr);
    ~AddComputerDialog() override;

    // The panel around a dialog, for a route of showAdaptivePanel.
    static AdaptivePanel* panel(PanelRoute& route, ComputerCommands& commands, AddComputerDialogOptions options);

    QWidget* actionsBar() const { return _actions.data(); }
    const std::optional<QString>& installCommand() const { return _command; }
    const std::optional<QString>& windowsInstallCommand() const { return _windowsCommand; }
    // The command the chosen tab shows.
    std::optional<QString> shownCommand() const;
    const std::optional<EnrollmentStatus>& status() const { return _status; }
    const std::optional<QString>& notice() const { return _notice; }
    bool isBusy() const { return _busy; }
    bool isFollowing() const { return bool(_stopFollowing); }
    bool isSlow() const { return _slow; }
    InstallTarget target() const { return _target; }
    void setTarget(InstallTarget target);

    // The buttons' work.
    void mint();
    void newCode();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Fetch = std::function<QCoro::Task<Json>()>;
    void obtain(Fetch fetch, std::function<void()> gone);
    [[nodiscard]] static QCoro::Task<void> runObtain(QPointer<AddComputerDialog> self, Fetch fetch,
                                                     std::function<void()> gone);
    void reissueLink(const QString& codeId);
    void follow(const QString& codeId);
    void apply(const QString& codeId, const Json& data);
    void scheduleExpiry();
    void stopFollowing();
    void startWaiting(const QString& codeId);
    void rebuild();
    QWidget* buildCommandView();
    QWidget* buildStatusPanel();
    void close();

    ComputerCommands* _commands;
    AddComputerDialogOptions _options;
    QString _name;
    std::optional<QString> _command;
    std::optional<QString> _windowsCommand;
    InstallTarget _target = InstallTarget::unixLike;
    std::optional<EnrollmentStatus> _status;
    std::function<void()> _stopFollowing;
    TimerHandle _expiryTimer;
    bool _busy = false;
    std::optional<QString> _notice;
    bool _opened = false;
    std::optional<QString> _waitingCodeId;
    TimerHandle _waitingTimer;
    bool _slow = false;
    QVBoxLayout* _body;
    QPointer<QWidget> _actions; // lives in the panel around the dialog
    QHBoxLayout* _actionsRow;
};

} // namespace tolvik
