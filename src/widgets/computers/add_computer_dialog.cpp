#include "widgets/computers/add_computer_dialog.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/computers/computer_commands.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/computers/computer_parts.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kAddComputerCopyGlyph = 0xE09E; // copy
const QString kAddComputerNoCode = QStringLiteral("No enrollment code came back.");

// A small spinner, 8 points, and a label taking the rest of the width.
QWidget* addComputerProgress(const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("addComputer.progress"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new AppSpinner(AppSpinnerSize::sm, box));
    row->addWidget(computerText(text, 14, AppleTypography::regular(), 80, box), 1);
    return box;
}

QString addComputerNonEmpty(const Json& answer, std::string_view key)
{
    return JsonRead::text(answer, key).value_or(QString());
}

} // namespace

AddComputerDialog::AddComputerDialog(ComputerCommands& commands, AddComputerDialogOptions options, QWidget* parent)
    : QWidget(parent), _commands(&commands), _options(std::move(options)), _body(new QVBoxLayout(this)),
      _actions(new QWidget()), _actionsRow(new QHBoxLayout(_actions))
{
    Q_ASSERT(_options.clock && _options.scheduler);
    setObjectName(QStringLiteral("addComputerDialog"));
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    _actions->setObjectName(QStringLiteral("addComputer.actions"));
    _actionsRow->setContentsMargins(0, 0, 0, 0);
    _actionsRow->setSpacing(8);
    rebuild();
}

AddComputerDialog::~AddComputerDialog()
{
    stopFollowing();
    _waitingTimer.cancel();
    // The actions bar lives in the panel; it may outlive the dialog by a moment.
    if (_actions && !_actions->parent())
        delete _actions;
}

AdaptivePanel* AddComputerDialog::panel(PanelRoute&, ComputerCommands& commands, AddComputerDialogOptions options)
{
    auto* title = new QWidget();
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(computerText(QStringLiteral("Add your computer"), 17, AppleTypography::semibold(), 90, title));
    titleRow->addWidget(new ScopeTag(SettingScope::personal, QString(), false, title));
    titleRow->addStretch(1);
    auto* dialog = new AddComputerDialog(commands, std::move(options));
    return new AdaptivePanel(title, dialog, {dialog->actionsBar()}, 480, 0, false, true);
}

void AddComputerDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    if (_options.enrollmentCodeId) {
        // After the first frame, and only while the panel is still shown.
        QPointer<AddComputerDialog> self(this);
        const QString codeId = *_options.enrollmentCodeId;
        QTimer::singleShot(0, this, [self, codeId] {
            if (self)
                self->reissueLink(codeId);
        });
    }
}

std::optional<QString> AddComputerDialog::shownCommand() const
{
    return _target == InstallTarget::windows ? _windowsCommand : _command;
}

void AddComputerDialog::setTarget(InstallTarget target)
{
    _target = target;
    rebuild();
}

void AddComputerDialog::mint()
{
    ComputerCommands* commands = _commands;
    const std::optional<QString> given = _options.personalTeamId;
    const auto current = _options.currentPersonalTeamId;
    const QString name = _name.trimmed();
    obtain(
        [commands, given, current, name]() -> QCoro::Task<Json> {
            const std::optional<QString> team = given ? given : (current ? current() : std::nullopt);
            if (!team || team->isEmpty())
                throw std::runtime_error("Your workspace is still loading. Try again.");
            return commands->createEnrollmentCode(name, *team);
        },
        {});
}

void AddComputerDialog::reissueLink(const QString& codeId)
{
    ComputerCommands* commands = _commands;
    QPointer<AddComputerDialog> self(this);
    obtain([commands, codeId] { return commands->reissueEnrollmentCode(codeId); },
           [self] {
               if (!self)
                   return;
               self->stopFollowing();
               self->_command.reset();
               self->_windowsCommand.reset();
               self->_status.reset();
               self->_notice = QStringLiteral("That link was already used — get a new line here.");
               self->rebuild();
           });
}

void AddComputerDialog::newCode()
{
    if (!_status || _status->computerId) {
        mint();
        return;
    }
    ComputerCommands* commands = _commands;
    const QString codeId = _status->codeId;
    QPointer<AddComputerDialog> self(this);
    obtain([commands, codeId] { return commands->reissueEnrollmentCode(codeId); },
           [self] {
               if (self)
                   self->mint();
           });
}

void AddComputerDialog::obtain(Fetch fetch, std::function<void()> gone)
{
    if (_busy)
        return;
    _busy = true;
    rebuild();
    spawn(runObtain(QPointer<AddComputerDialog>(this), std::move(fetch), std::move(gone)), "getting an install line");
}

QCoro::Task<void> AddComputerDialog::runObtain(QPointer<AddComputerDialog> self, Fetch fetch, std::function<void()> gone)
{
    std::exception_ptr failure;
    std::optional<Json> answer;
    try {
        QCoro::Task<Json> fetching = fetch();
        answer = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (answer) {
        const std::optional<QString> code = JsonRead::text(*answer, "code");
        const std::optional<QString> codeId = JsonRead::text(*answer, "code_id");
        const QString given = addComputerNonEmpty(*answer, "install_command");
        const QString givenWindows = addComputerNonEmpty(*answer, "install_command_windows");
        std::optional<QString> command = !given.isEmpty() ? std::optional<QString>(given)
                                         : code           ? fallbackInstallCommand(self->_options.backendUrl, *code)
                                                          : std::nullopt;
        if (!code || code->isEmpty() || !command) {
            computerSay(self, kAddComputerNoCode);
        } else {
            self->_command = command;
            self->_windowsCommand = !givenWindows.isEmpty()
                ? std::optional<QString>(givenWindows)
                : fallbackWindowsInstallCommand(self->_options.backendUrl, *code);
            self->_notice.reset();
            self->_status.reset();
            if (codeId && !codeId->isEmpty()) {
                EnrollmentStatus status;
                status.codeId = *codeId;
                if (const std::optional<EnrollmentStatus> parsed =
                        EnrollmentStatus::fromJson(Json{{"code_id", *codeId}, {"expires_at", answer->value("expires_at", Json())}}))
                    status.expiresAt = parsed->expiresAt;
                self->_status = status;
                self->follow(*codeId);
            } else {
                self->stopFollowing();
            }
        }
    } else if (const auto* codeGone = failureAs<EnrollmentCodeGone>(failure)) {
        if (gone) {
            self->_busy = false;
            gone();
            co_return;
        }
        computerSay(self, codeGone->detail());
    } else {
        computerSay(self, computerFailureText(failure));
    }
    self->_busy = false;
    self->rebuild();
}

void AddComputerDialog::follow(const QString& codeId)
{
    stopFollowing();
    QPointer<AddComputerDialog> self(this);
    _stopFollowing = _commands->followEnrollment(codeId, [self, codeId](const Json& data) {
        if (self)
            self->apply(codeId, data);
    });
    scheduleExpiry();
}

void AddComputerDialog::apply(const QString& codeId, const Json& data)
{
    const std::optional<EnrollmentStatus> parsed = EnrollmentStatus::fromJson(data);
    if (!parsed || parsed->codeId != codeId || !_status || _status->codeId != codeId)
        return;
    _status = parsed;
    if (_status->settled(_options.clock->now()))
        stopFollowing();
    else
        scheduleExpiry();
    rebuild();
}

void AddComputerDialog::scheduleExpiry()
{
    _expiryTimer.cancel();
    if (!_status || _status->settled(_options.clock->now()) || _status->computerId || !_status->expiresAt)
        return;
    const qint64 left = std::max<qint64>(0, _status->expiresAt->millisSince(_options.clock->now()));
    QPointer<AddComputerDialog> self(this);
    const EnrollmentStatus setFor = *_status;
    _expiryTimer = _options.scheduler->singleShot(left, [self, setFor] {
        if (!self || !self->_status || !(*self->_status == setFor))
            return;
        self->stopFollowing();
        EnrollmentStatus expired;
        expired.codeId = setFor.codeId;
        expired.expiresAt = setFor.expiresAt;
        expired.status = QStringLiteral("expired");
        self->_status = expired;
        self->rebuild();
    });
}

void AddComputerDialog::stopFollowing()
{
    if (auto stop = std::exchange(_stopFollowing, nullptr))
        stop();
    _expiryTimer.cancel();
}

void AddComputerDialog::startWaiting(const QString& codeId)
{
    if (_waitingCodeId == codeId)
        return;
    _waitingCodeId = codeId;
    _slow = false;
    _waitingTimer.cancel();
    QPointer<AddComputerDialog> self(this);
    _waitingTimer = _options.scheduler->singleShot(kSlowWaitMs, [self] {
        if (!self)
            return;
        self->_slow = true;
        self->rebuild();
    });
}

void AddComputerDialog::close()
{
    stopFollowing();
    if (PanelRoute* route = PanelRoute::of(this))
        route->dismiss();
}

void AddComputerDialog::rebuild()
{
    discardLayoutItems(_body);
    const std::optional<QString> command = _command;
    if (!command) {
        if (_busy && _options.enrollmentCodeId && !_notice) {
            _body->addWidget(addComputerProgress(QStringLiteral("Getting your install line…"), this));
        } else {
            if (_notice) {
                auto* notice = computerText(*_notice, 12, AppleTypography::regular(), 80, this);
                notice->setObjectName(QStringLiteral("addComputer.notice"));
                _body->addWidget(notice);
                _body->addSpacing(12);
            }
            auto* name = new AppInput(AppInputVariant::standard, 1, this);
            name->setObjectName(QStringLiteral("addComputer.name"));
            name->setLabel(QStringLiteral("Name (optional)"));
            name->setHintText(QStringLiteral("Build box"));
            name->setText(_name);
            connect(name, &AppInput::textChanged, this, [this](const QString& text) { _name = text; });
            _body->addWidget(name);
            if (isVisible())
                name->editor()->setFocus();
        }
    } else if (_status && _status->status != QLatin1String("waiting")) {
        _body->addWidget(buildStatusPanel());
    } else {
        _body->addWidget(buildCommandView());
    }
    _body->addStretch(1);

    discardLayoutItems(_actionsRow);
    _actionsRow->addStretch(1);
    if (_status && _status->status == QLatin1String("connected")) {
        auto* done = new AppButton(QStringLiteral("Done"), _actions);
        done->setObjectName(QStringLiteral("addComputer.done"));
        connect(done, &AppInteraction::tapped, this, [this] { close(); });
        _actionsRow->addWidget(done);
    } else {
        auto* closeButton = new AppButton(QStringLiteral("Close"), _actions);
        closeButton->setObjectName(QStringLiteral("addComputer.close"));
        closeButton->setVariant(AppButtonVariant::ghost);
        closeButton->setInteractionEnabled(!_busy);
        connect(closeButton, &AppInteraction::tapped, this, [this] { close(); });
        _actionsRow->addWidget(closeButton);
    }
    if (!command) {
        auto* generate = new AppButton(QStringLiteral("Generate code"), _actions);
        generate->setObjectName(QStringLiteral("addComputer.generate"));
        generate->setLoading(_busy);
        generate->setInteractionEnabled(!_busy);
        connect(generate, &AppInteraction::tapped, this, [this] { mint(); });
        _actionsRow->addWidget(generate);
    }
}

QWidget* AddComputerDialog::buildCommandView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("addComputer.commandView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* tabs = new AppTabs(view);
    tabs->setObjectName(QStringLiteral("addComputer.tabs"));
    tabs->setVariant(AppTabsVariant::segmented);
    tabs->setTabs({AppTabItem{QVariant(0), QStringLiteral("macOS or Linux"), nullptr},
                   AppTabItem{QVariant(1), QStringLiteral("Windows"), nullptr}});
    tabs->setValue(QVariant(_target == InstallTarget::windows ? 1 : 0));
    connect(tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) {
        setTarget(value.toInt() == 1 ? InstallTarget::windows : InstallTarget::unixLike);
    });
    column->addWidget(tabs, 0, Qt::AlignLeft);
    const bool windows = _target == InstallTarget::windows;
    auto* first = computerText(windows ? QStringLiteral("1. On the computer you want to add, open PowerShell. It needs "
                                                        "Windows 10 or 11, and no administrator.")
                                       : QStringLiteral("1. On the computer you want to add, open Terminal. It needs "
                                                        "macOS or Linux with Node.js 20 or newer."),
                               14, AppleTypography::regular(), 80, view);
    first->setObjectName(QStringLiteral("addComputer.firstStep"));
    column->addWidget(first);
    column->addWidget(computerText(QStringLiteral("2. Paste this command and press Enter."), 14, AppleTypography::regular(), 80, view));
    const std::optional<QString> command = shownCommand();
    auto* commandText = command ? computerCommandText(*command, 12, view)
                                : computerText(kAddComputerNoCode, 12, AppleTypography::regular(), 60, view);
    commandText->setObjectName(QStringLiteral("addComputer.command"));
    column->addWidget(commandText);
    if (command) {
        auto* copy = new AppButton(QStringLiteral("Copy command"), view);
        copy->setObjectName(QStringLiteral("addComputer.copy"));
        copy->setVariant(AppButtonVariant::outline);
        copy->setSize(AppButtonSize::sm);
        copy->setIcon(kAddComputerCopyGlyph);
        const QString text = *command;
        connect(copy, &AppInteraction::tapped, this, [text] { copyTextToClipboard(text); });
        column->addWidget(copy, 0, Qt::AlignLeft);
    }
    const QString once = _status && _status->expiresAt
        ? QStringLiteral("The command works once, until ") + enrollmentExpiryText(*_status->expiresAt) + QStringLiteral(".")
        : QStringLiteral("The command works once.");
    auto* onceLabel = computerText(once, 12, AppleTypography::regular(), 60, view);
    onceLabel->setObjectName(QStringLiteral("addComputer.expiry"));
    column->addWidget(onceLabel);
    if (windows) {
        column->addSpacing(4);
        column->addWidget(computerText(QStringLiteral("Its terminal sessions end when the computer restarts."), 12,
                                       AppleTypography::regular(), 60, view));
    }
    if (_status) {
        startWaiting(_status->codeId);
        column->addSpacing(16);
        auto* waiting = addComputerProgress(QStringLiteral("Waiting for your computer…"), view);
        waiting->setObjectName(QStringLiteral("addComputer.waiting"));
        column->addWidget(waiting);
        if (_slow) {
            column->addSpacing(8);
            auto* slow = computerText(QStringLiteral("Nothing has reached Tolvik yet. If the command stopped with an error "
                                                     "in your terminal, it could not send it here (a dropped connection, "
                                                     "for example): fix what it says and run it again."),
                                      12, AppleTypography::regular(), 70, view);
            slow->setObjectName(QStringLiteral("addComputer.slow"));
            column->addWidget(slow);
        }
    }
    return view;
}

QWidget* AddComputerDialog::buildStatusPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("addComputer.status"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString status = _status->status;
    bool withButton = true;
    if (status == QLatin1String("redeemed")) {
        column->addWidget(addComputerProgress(QStringLiteral("Installing…"), panel));
        withButton = false;
    } else if (status == QLatin1String("connected")) {
        auto* line = computerText(QStringLiteral("✅ ") + _status->computerName.value_or(QStringLiteral("Your computer"))
                                      + QStringLiteral(" is connected"),
                                  15, AppleTypography::medium(), 90, panel);
        line->setObjectName(QStringLiteral("addComputer.statusLine"));
        column->addWidget(line);
        withButton = false;
    } else if (status == QLatin1String("failed")) {
        auto* line = computerText(_status->failureStage
                                      ? QStringLiteral("The install failed at ") + *_status->failureStage + QStringLiteral(".")
                                      : QStringLiteral("The install failed."),
                                  15, AppleTypography::medium(), 90, panel);
        line->setObjectName(QStringLiteral("addComputer.statusLine"));
        column->addWidget(line);
        if (_status->failureMessage && !_status->failureMessage->isEmpty()) {
            column->addSpacing(8);
            auto* message = computerText(*_status->failureMessage, 12, AppleTypography::regular(), 70, panel);
            message->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(message);
        }
    } else {
        auto* line = computerText(QStringLiteral("This code expired"), 15, AppleTypography::medium(), 90, panel);
        line->setObjectName(QStringLiteral("addComputer.statusLine"));
        column->addWidget(line);
    }
    if (withButton) {
        column->addSpacing(12);
        auto* again = new AppButton(QStringLiteral("Get a new code"), panel);
        again->setObjectName(QStringLiteral("addComputer.newCode"));
        again->setVariant(AppButtonVariant::outline);
        again->setSize(AppButtonSize::sm);
        again->setLoading(_busy);
        connect(again, &AppInteraction::tapped, this, [this] {
            if (!_busy)
                newCode();
        });
        column->addWidget(again, 0, Qt::AlignLeft);
    }
    return panel;
}

} // namespace tolvik
