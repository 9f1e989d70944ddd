#include "screens/computers/execution_viewer.h"

#include "core/computers/command_question.h"
#include "core/computers/shell_commands.h"
#include "core/computers/terminal_key_actions.h"
#include "core/computers/terminal_routes.h"
#include "core/computers/terminal_settings.h"
#include "core/computers/terminal_text_search.h"
#include "core/computers/terminal_theme.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/computers/execution_viewer_attachment.h"
#include "screens/computers/terminal_upload_queue.h"
#include "services/backend/backend_api_exception.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/widget_of.h"
#include "widgets/computers/computer_setup_checklist.h"
#include "widgets/computers/recording_player.h"
#include "widgets/computers/terminal_changes.h"
#include "widgets/computers/terminal_files.h"
#include "widgets/computers/terminal_find_bar.h"
#include "widgets/computers/terminal_mouse_reporter.h"
#include "widgets/computers/terminal_overlays.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/computers/terminal_settings_panel.h"
#include "widgets/computers/terminal_side_parts.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kViewerPauseGlyph = 0xE12E;     // pause
constexpr char32_t kViewerHandBackGlyph = 0xE1BB;  // bot
constexpr char32_t kViewerTakeOverGlyph = 0xE19F;  // user
constexpr char32_t kViewerResumeGlyph = 0xE13C;    // play
constexpr char32_t kViewerAttachGlyph = 0xE12D;    // paperclip
constexpr char32_t kViewerEndGlyph = 0xE167;       // square
constexpr char32_t kViewerFullGlyph = 0xE113;      // maximize
constexpr char32_t kViewerChangesGlyph = 0xE359;   // git-compare
constexpr char32_t kViewerFilesGlyph = 0xE0D6;     // folder
constexpr char32_t kViewerReplayGlyph = 0xE1F5;    // history
constexpr char32_t kViewerSplitGlyph = 0xE098;     // columns
constexpr char32_t kViewerSessionsGlyph = 0xE106;  // list
constexpr char32_t kViewerSettingsGlyph = 0xE154;  // settings
constexpr char32_t kViewerDiscussGlyph = 0xE116;   // message-circle
constexpr char32_t kViewerTerminalGlyph = 0xE181;  // terminal-square

// A strip or pane painted in the terminal's background.
class ViewerGround final : public QWidget
{
public:
    explicit ViewerGround(QWidget* parent = nullptr, bool leftBorder = false) : QWidget(parent), _leftBorder(leftBorder) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens tokens = currentTokens();
        QPainter painter(this);
        painter.fillRect(rect(), terminalBackgroundFor(tokens));
        if (_leftBorder)
            painter.fillRect(QRect(0, 0, 1, height()), tokens.ink(10));
    }

private:
    bool _leftBorder;
};

QStringList viewerUriListPaths(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (paths.isEmpty() && data.hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
        // "copy" or "cut", then one URI a line.
        const QStringList lines = QString::fromUtf8(data.data(QStringLiteral("x-special/gnome-copied-files"))).split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QUrl url(lines[i].trimmed());
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
    }
    return paths;
}

bool viewerChord(const QKeyEvent& event)
{
    // The viewer's own chords are Ctrl+Shift ones: Ctrl with a letter belongs to the program.
    const Qt::KeyboardModifiers held = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == (Qt::ControlModifier | Qt::ShiftModifier);
}

bool viewerIsModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

std::optional<TerminalKeyAction> viewerKeyAction(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    return terminalKeyAction(event.key(), m.testFlag(Qt::AltModifier), false, m.testFlag(Qt::ControlModifier),
                             m.testFlag(Qt::MetaModifier), m.testFlag(Qt::ShiftModifier));
}

} // namespace

ExecutionViewerClipboard ExecutionViewerClipboard::system()
{
    ExecutionViewerClipboard clipboard;
    clipboard.files = [] {
        const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
        return data ? viewerUriListPaths(*data) : QStringList();
    };
    clipboard.text = [] { return QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString(); };
    clipboard.png = [] {
        const QImage image = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->image() : QImage();
        QByteArray bytes;
        if (!image.isNull()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        return bytes;
    };
    clipboard.setText = [](const QString& text) {
        if (QGuiApplication::clipboard())
            QGuiApplication::clipboard()->setText(text);
    };
    return clipboard;
}

std::optional<TerminalConnectionNote> terminalConnectionNote(const TerminalConnectionState& state)
{
    const std::optional<TerminalExecution>& execution = state.execution;
    if (execution && execution->finished()) {
        if (execution->reason && !execution->reason->isEmpty())
            return TerminalConnectionNote{QStringLiteral("This session has ended: ") + *execution->reason + QLatin1Char('.'), false};
        return TerminalConnectionNote{QStringLiteral("This session has ended."), false};
    }
    if (state.refusalNote)
        return TerminalConnectionNote{*state.refusalNote, false};
    if (execution && execution->status == QLatin1String("disconnected"))
        return TerminalConnectionNote{QStringLiteral("This computer can't reach Tolvik. The session keeps running there and comes back when it reconnects."), true};
    if (state.inputUndelivered)
        return TerminalConnectionNote{QStringLiteral("Not connected \u2014 keystrokes are not reaching the session."), true};
    if (state.everConnected && !state.connected)
        return TerminalConnectionNote{state.serverRestarting
                                          ? QStringLiteral("Tolvik is restarting. The session keeps running on its computer; reconnecting\u2026")
                                          : QStringLiteral("Disconnected \u2014 reconnecting\u2026"),
                                      true};
    return std::nullopt;
}

std::optional<TerminalConnectionNote> terminalConnectionNote(const TerminalSession& session)
{
    return terminalConnectionNote(TerminalConnectionState{session.execution(), session.refusalNote(), session.inputUndelivered(),
                                                          session.everConnected(), session.connected(), session.serverRestarting()});
}

struct ExecutionViewer::Control
{
    QString name;
    QString label;
    QString altLabel; // while toggled
    TerminalActionButton* button = nullptr;
};

ExecutionViewer::ExecutionViewer(ExecutionViewerOptions options, ExecutionViewerContext context, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _context(std::move(context))
{
    setObjectName(QStringLiteral("executionViewer"));
    _selection = std::make_unique<HoldableSelectionController>();
    QPointer<ExecutionViewer> self(this);

    TerminalUploadQueue::Config uploads;
    uploads.send = [self](QByteArray bytes, QString name) -> QCoro::Task<TerminalAttachment> {
        TerminalSession* session = self ? self->session() : nullptr;
        if (!session)
            throw BackendApiException(std::nullopt, QStringLiteral("finished"), QStringLiteral("This session is not open here any more."));
        QCoro::Task<TerminalAttachment> sending = session->attachFile(std::move(bytes), std::move(name));
        co_return co_await std::move(sending);
    };
    uploads.controlling = [self] { return self && self->controlling(); };
    uploads.paste = [self](const QString& text) {
        if (self && self->session())
            self->session()->terminal().paste(text);
    };
    uploads.tell = [self](const QString& text) {
        if (self)
            self->say(text);
    };
    _uploads = std::make_unique<TerminalUploadQueue>(std::move(uploads));
    connect(_uploads.get(), &TerminalUploadQueue::changed, this, [this] { refreshBanners(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildControls();
    if (!_options.hostFramesControls) {
        _strip = new ViewerGround(this);
        auto* stripRow = new QHBoxLayout(_strip);
        stripRow->setContentsMargins(8, 4, 8, 0);
        stripRow->addStretch(1);
        stripRow->addWidget(_controls);
        column->addWidget(_strip);
    }
    _body = new QWidget(this);
    _body->installEventFilter(this);
    column->addWidget(_body, 1);

    _area = new ViewerGround(_body);
    _area->setObjectName(QStringLiteral("executionViewer.area"));
    _area->setAccessibleName(QStringLiteral("Terminal session"));
    _area->setAcceptDrops(true);
    _area->installEventFilter(this);
    _hscroll = new QScrollArea(_area);
    _hscroll->setFrameShape(QFrame::NoFrame);
    _hscroll->setWidgetResizable(false);
    _hscroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _hscroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _box = new QWidget();
    _hscroll->setWidget(_box);

    _dropHint = new TerminalDropHint(_area);
    _dropHint->hide();
    _askBox = new TerminalAskBox(_area);
    _askBox->hide();
    connect(_askBox, &TerminalAskBox::asked, this, [this](const QString& text) { ask(text); });
    connect(_askBox, &TerminalAskBox::closeRequested, this, [this] { closeAsk(); });
    _pinnedBar = new TerminalPinnedCommand(_area);
    _pinnedBar->hide();
    connect(_pinnedBar, &TerminalPinnedCommand::copyRequested, this, [this] {
        if (const ShellCommand* command = pinnedCommand())
            copyOutput(*command);
    });
    connect(_pinnedBar, &TerminalPinnedCommand::askRequested, this, [this] {
        const ShellCommand* command = pinnedCommand();
        TerminalSession* current = session();
        if (!command || !current || !current->execution())
            return;
        const QString output = ShellCommands::outputOf(current->terminal(), *command);
        spawn(openThread(current->execution()->executionRunId,
                         commandQuestion(command->commandLine, command->exitCode, output), std::nullopt),
              "asking Wendo about a command");
    });
    _bottom = new QWidget(_area);
    auto* bottomColumn = new QVBoxLayout(_bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(0);
    _chips = new TerminalUploadChips(_bottom);
    connect(_chips, &TerminalUploadChips::retryRequested, this, [this](int id) { _uploads->retry(id); });
    connect(_chips, &TerminalUploadChips::dismissRequested, this, [this](int id) { _uploads->dismiss(id); });
    _elsewhere = new TerminalKeyboardElsewhereBanner(_bottom);
    connect(_elsewhere, &TerminalKeyboardElsewhereBanner::takeOverRequested, this, [this] {
        if (TerminalSession* current = session())
            current->takeOver();
    });
    _connection = new TerminalConnectionBanner(_bottom);
    bottomColumn->addWidget(_chips);
    bottomColumn->addWidget(_elsewhere);
    bottomColumn->addWidget(_connection);

    ExecutionViewerAttachment::Config attach;
    attach.terminalHasFocus = [self] { return self && self->_view && self->_view->hasFocus(); };
    attach.isWidget = [](QObject* object) { return widgetOf(object) != nullptr; };
    attach.isTerminal = [self](const QObject* object) {
        if (!self || !self->_area)
            return false;
        for (const QObject* at = object; at; at = at->parent())
            if (at == self->_area)
                return true;
        return false;
    };
    attach.onTerminal = [self](QPointF global) {
        return self && self->_area && self->_area->isVisible()
            && self->_area->rect().contains(self->_area->mapFromGlobal(global).toPoint());
    };
    attach.tell = [self](const QString& text) {
        if (self)
            self->say(text);
    };
    attach.requestFocus = [self] {
        if (self && self->_view)
            self->_view->requestKeyboard();
    };
    attach.inUse = [self] {
        return self && self->isVisible() && QApplication::focusWidget() && self->isAncestorOf(QApplication::focusWidget());
    };
    attach.calls = _context.calls;
    _attachment = std::make_unique<ExecutionViewerAttachment>(std::move(attach));
    connect(_attachment.get(), &ExecutionViewerAttachment::sessionChanged, this, &ExecutionViewer::onSessionChanged);
    connect(_attachment.get(), &ExecutionViewerAttachment::executionChanged, this, [this] {
        _uploads->reset();
        closeFind();
        _findQuery.clear();
        forgetCommands();
        _replay = false;
        _askOpen = false;
    });
    _attachment->setPool(_context.pool);
    _attachment->setExecutionId(_options.executionId);
    refresh();
}

ExecutionViewer::~ExecutionViewer()
{
    // Nothing may reach the controls now: a framing host may have taken and deleted them.
    QObject::disconnect(_attachment.get(), nullptr, this, nullptr);
    QObject::disconnect(_uploads.get(), nullptr, this, nullptr);
    qDeleteAll(_controlList);
    _controlList.clear();
    // The view and the bar read the session's emulator: they go before the session may.
    disconnect(_sessionGone);
    delete _findBar;
    _findBar = nullptr;
    _reporter.reset();
    delete _view;
    _view = nullptr;
    _attachment.reset();
}

TerminalSession* ExecutionViewer::session() const
{
    return _attachment ? _attachment->session() : nullptr;
}

void ExecutionViewer::setExecutionId(const QString& executionId)
{
    _options.executionId = executionId;
    _attachment->setExecutionId(executionId);
}

void ExecutionViewer::setPool(TerminalSessionPool* pool)
{
    _context.pool = pool;
    _attachment->setPool(pool);
}

void ExecutionViewer::setStoreValues(ExecutionViewerStoreValues values)
{
    if (values == _store)
        return;
    const bool revisionChanged = values.revision != _store.revision;
    _store = std::move(values);
    if (revisionChanged && _side == Side::changes)
        if (auto* changes = _sidePanel ? _sidePanel->findChild<TerminalChanges*>() : nullptr)
            changes->setRevision(_store.revision);
    if (_store.attention && !_attentionQueued) {
        _attentionQueued = true;
        QPointer<ExecutionViewer> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->_attentionQueued = false;
            if (self->_store.attention && self->isVisible())
                Q_EMIT self->attentionSeen(self->_options.executionId);
        });
    }
    refresh();
}

void ExecutionViewer::setSettings(const Json& settings)
{
    if (settings == _settings)
        return;
    _settings = settings;
    if (_view) {
        _view->setTextStyle(terminalTextStyle(_settings, AppleTypography::monoFontFamily()));
        _view->setCursorType(terminalCursorType(_settings));
    }
    scheduleMeasure();
}

bool ExecutionViewer::controlling() const
{
    TerminalSession* current = session();
    return current && current->controlling();
}

bool ExecutionViewer::finished() const
{
    TerminalSession* current = session();
    return current && current->execution() && current->execution()->finished();
}

bool ExecutionViewer::canAsk() const
{
    TerminalSession* current = session();
    return current && current->execution() && !current->execution()->executionRunId.isEmpty() && _options.onOpenThread;
}

void ExecutionViewer::say(const QString& text, int ms)
{
    if (!isVisible() && !_context.tell)
        return;
    if (_context.tell) {
        _context.tell(text, ms);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.durationMs = ms;
        host->show(std::move(request));
    }
}

void ExecutionViewer::buildControls()
{
    _controls = new QWidget();
    _controls->setObjectName(QStringLiteral("executionViewer.controls"));
    auto* row = new QHBoxLayout(_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _ports = new PortLinks(_context.thisComputer, _controls);
    if (_context.openLink)
        _ports->setOpener([open = _context.openLink](const QUrl& url) { open(url); });
    row->addWidget(_ports);
    row->addSpacing(8);
    const auto add = [&](const char* name, char32_t glyph, const QString& label, const QString& altLabel = {}) {
        auto* control = new Control{QString::fromLatin1(name), label, altLabel, new TerminalActionButton(glyph, label, _controls)};
        control->button->setObjectName(QStringLiteral("executionViewer.") + control->name);
        row->addWidget(control->button);
        _controlList.append(control);
        return control->button;
    };
    QPointer<ExecutionViewer> self(this);
    connect(add("pause", kViewerPauseGlyph, QStringLiteral("Pause Wendo")), &TerminalActionButton::pressed, this, [this] {
        performControl(QStringLiteral("pause"), [s = QPointer<TerminalSession>(session())]() -> QCoro::Task<void> {
            if (s)
                co_await s->pause();
        }, QStringLiteral("Wendo has stopped acting."));
    });
    connect(add("hand_back", kViewerHandBackGlyph, QStringLiteral("Hand back to Wendo")), &TerminalActionButton::pressed, this, [this] {
        performControl(QStringLiteral("hand_back"), [s = QPointer<TerminalSession>(session())]() -> QCoro::Task<void> {
            if (s)
                co_await s->handBack();
        }, QStringLiteral("Handed back. Resume when ready."));
    });
    connect(add("take_over", kViewerTakeOverGlyph, QStringLiteral("Take over from Wendo")), &TerminalActionButton::pressed, this, [this] {
        performControl(QStringLiteral("take_over"), [s = QPointer<TerminalSession>(session())]() -> QCoro::Task<void> {
            if (s)
                co_await s->takeOverFromWendo();
        }, QStringLiteral("You have the keyboard."));
    });
    connect(add("resume", kViewerResumeGlyph, QStringLiteral("Resume Wendo")), &TerminalActionButton::pressed, this, [this] {
        performControl(QStringLiteral("resume"), [s = QPointer<TerminalSession>(session())]() -> QCoro::Task<void> {
            if (s)
                co_await s->resume();
        }, QStringLiteral("Resumed."));
    });
    connect(add("attach", kViewerAttachGlyph, QStringLiteral("Attach a file or screenshot")), &TerminalActionButton::pressed, this,
            [this] { spawn(pick(), "attaching picked files"); });
    connect(add("end", kViewerEndGlyph, QStringLiteral("End this session")), &TerminalActionButton::pressed, this,
            [this] { spawn(end(), "ending a terminal session"); });
    connect(add("full_screen", kViewerFullGlyph, QStringLiteral("Open full screen")), &TerminalActionButton::pressed, this, [this] {
        if (_context.pushRoute)
            _context.pushRoute(runTerminalPath(_options.executionId));
    });
    connect(add("changes", kViewerChangesGlyph, QStringLiteral("Show changes"), QStringLiteral("Hide changes")),
            &TerminalActionButton::pressed, this, [this] { toggleSide(Side::changes); });
    connect(add("files", kViewerFilesGlyph, QStringLiteral("Show files"), QStringLiteral("Hide files")),
            &TerminalActionButton::pressed, this, [this] { toggleSide(Side::files); });
    connect(add("replay", kViewerReplayGlyph, QStringLiteral("Replay this session"), QStringLiteral("Back to the session")),
            &TerminalActionButton::pressed, this, [this] {
                _replay = !_replay;
                refresh();
            });
    connect(add("split", kViewerSplitGlyph, QStringLiteral("Split with another session"), QStringLiteral("Hide split")),
            &TerminalActionButton::pressed, this, [this] { toggleSide(Side::split); });
    connect(add("sessions", kViewerSessionsGlyph, QStringLiteral("All sessions"), QStringLiteral("Hide all sessions")),
            &TerminalActionButton::pressed, this, [this] { toggleSide(Side::sessions); });
    connect(add("settings", kViewerSettingsGlyph, QStringLiteral("Terminal settings and snippets"), QStringLiteral("Hide settings")),
            &TerminalActionButton::pressed, this, [this] { toggleSide(Side::settings); });
    connect(add("discuss", kViewerDiscussGlyph, QStringLiteral("Discuss this session with Wendo")), &TerminalActionButton::pressed,
            this, [this] {
                if (TerminalSession* current = session(); current && current->execution())
                    spawn(openThread(current->execution()->executionRunId, std::nullopt, std::nullopt), "opening a run's thread");
            });
}

QList<TerminalActionButton*> ExecutionViewer::shownControls() const
{
    QList<TerminalActionButton*> shown;
    for (const Control* control : _controlList)
        if (!control->button->isHidden())
            shown.append(control->button);
    return shown;
}

TerminalActionButton* ExecutionViewer::control(const QString& label) const
{
    for (const Control* control : _controlList)
        if (!control->button->isHidden() && control->button->label() == label)
            return control->button;
    return nullptr;
}

void ExecutionViewer::refreshControls()
{
    TerminalSession* current = session();
    const std::optional<TerminalExecution> execution = current ? current->execution() : std::nullopt;
    const bool known = execution.has_value();
    const bool done = known && execution->finished();
    const bool open = known && !done;
    const bool hasComputer = known && execution->computerId && !execution->computerId->isEmpty();
    const QString status = known ? execution->status : QString();
    const bool holdsLease = current && current->holdsLease();
    const bool idle = _inFlight.isEmpty();
    const bool handOver = open && !_options.hostFramesControls;
    for (Control* control : _controlList) {
        const QString& name = control->name;
        bool shown = false;
        bool enabled = true;
        bool busy = false;
        bool toggled = false;
        if (name == QLatin1String("pause")) {
            shown = handOver;
            enabled = idle && status == QLatin1String("running");
            busy = _inFlight == name;
        } else if (name == QLatin1String("hand_back")) {
            shown = handOver && status == QLatin1String("user_controlling") && holdsLease;
            enabled = idle;
            busy = _inFlight == name;
        } else if (name == QLatin1String("take_over")) {
            shown = handOver && !holdsLease;
            enabled = idle;
            busy = _inFlight == name;
        } else if (name == QLatin1String("resume")) {
            shown = handOver;
            enabled = idle && (status == QLatin1String("paused") || status == QLatin1String("needs_input"));
            busy = _inFlight == name;
        } else if (name == QLatin1String("attach")) {
            shown = open;
            enabled = controlling() && !_picking;
            busy = _picking;
            control->button->setLabel(controlling() ? control->label : QStringLiteral("Take the keyboard to attach files."));
        } else if (name == QLatin1String("end")) {
            shown = open;
            enabled = !_ending;
            busy = _ending;
        } else if (name == QLatin1String("full_screen")) {
            shown = !_options.hostFramesControls && !_options.fullScreen;
        } else if (name == QLatin1String("changes")) {
            shown = hasComputer;
            toggled = _side == Side::changes;
        } else if (name == QLatin1String("files")) {
            shown = hasComputer && !done;
            toggled = _side == Side::files;
        } else if (name == QLatin1String("replay")) {
            shown = done;
            toggled = _replay;
        } else if (name == QLatin1String("split")) {
            shown = _options.onSplit && !_store.siblings.isEmpty();
            toggled = _side == Side::split;
        } else if (name == QLatin1String("sessions")) {
            shown = true;
            toggled = _side == Side::sessions;
        } else if (name == QLatin1String("settings")) {
            shown = true;
            toggled = _side == Side::settings;
        } else if (name == QLatin1String("discuss")) {
            shown = canAsk();
            enabled = !_threadBusy;
            busy = _threadBusy;
        }
        if (name != QLatin1String("attach"))
            control->button->setLabel(toggled && !control->altLabel.isEmpty() ? control->altLabel : control->label);
        control->button->setVisible(shown);
        control->button->setEnabledAction(enabled);
        control->button->setBusy(busy);
    }
    const bool showPorts = open && !_store.ports.isEmpty();
    if (showPorts)
        _ports->setPorts(_store.ports, execution->computerId.value_or(QString()), execution->location);
    _ports->setVisible(showPorts);
}

void ExecutionViewer::refreshBanners()
{
    TerminalSession* current = session();
    const bool done = finished();
    _chips->setUploads(_uploads->uploads(), controlling());
    _chips->setVisible(!_uploads->uploads().isEmpty() && !done);
    const bool elsewhere = current && current->heldElsewhere() && current->execution() && !done;
    if (elsewhere) {
        const TerminalExecution& execution = *current->execution();
        const bool thisDevice = execution.controllerDeviceId && current->deviceId() && *execution.controllerDeviceId == *current->deviceId();
        _elsewhere->setState(thisDevice ? QStringLiteral("Open in another window")
                                        : QStringLiteral("Active on ") + controllerDeviceLabel(execution.controllerPlatform),
                             current->takeOverError(), current->takingOver());
    }
    _elsewhere->setVisible(elsewhere);
    const std::optional<TerminalConnectionNote> note = current ? terminalConnectionNote(*current) : std::nullopt;
    if (note)
        _connection->setNote(note->text, note->spinner);
    _connection->setVisible(note.has_value());
    placeArea();
}

void ExecutionViewer::refreshOverlays()
{
    TerminalSession* current = session();
    const std::optional<TerminalExecution> execution = current ? current->execution() : std::nullopt;
    const bool starting = execution && (execution->status == QLatin1String("queued") || execution->status == QLatin1String("connecting"));
    if (starting && !_checklist) {
        _checklist = new ExecutionSetupChecklist(_options.executionId, _context.timeline, _area);
        _checklist->show();
    } else if (!starting && _checklist) {
        delete _checklist;
        _checklist = nullptr;
    }
    const bool replaying = _replay && finished();
    if (replaying && !_player) {
        _player = new RecordingPlayer(_options.executionId, _context.panes, _context.timeline, terminalThemeFor(currentTokens()),
                                      terminalTextStyle(_settings, AppleTypography::monoFontFamily()), *_context.clock,
                                      *_context.scheduler, _area);
        _player->show();
    } else if (!replaying && _player) {
        delete _player;
        _player = nullptr;
    }
    _dropHint->setControlling(controlling());
    _dropHint->setVisible(_dragOver);
    _askBox->setVisible(_askOpen);
    const ShellCommand* pinned = pinnedCommand();
    if (pinned)
        _pinnedBar->setCommand(pinned->commandLine, pinned->exitCode, canAsk() && !_threadBusy);
    _pinnedBar->setVisible(pinned != nullptr);
    if (_findOpen && !_findBar && current && _view) {
        TerminalFindBar::Config config;
        config.terminal = &current->terminal();
        config.controller = _selection.get();
        config.reveal = [this](int row) { reveal(row); };
        config.initialQuery = _findQuery;
        config.findStepOf = [](const QKeyEvent& key) {
            const std::optional<TerminalKeyAction> action = viewerKeyAction(key);
            if (const auto* step = action ? std::get_if<TerminalFindStepKey>(&*action) : nullptr)
                return step->backwards ? -1 : 1;
            return 0;
        };
        _findBar = new TerminalFindBar(std::move(config), _area);
        connect(_findBar, &TerminalFindBar::closeRequested, this, [this] { closeFind(); });
        connect(_findBar, &TerminalFindBar::queryChanged, this, [this](const QString& text) { _findQuery = text; });
        _findBar->show();
    } else if (!_findOpen && _findBar) {
        // Later: the bar's own key handler may be what closed it.
        _findBar->hide();
        _findBar->deleteLater();
        _findBar = nullptr;
    }
    placeArea();
}

void ExecutionViewer::refresh()
{
    refreshControls();
    refreshBanners();
    refreshOverlays();
    placeBody();
}

void ExecutionViewer::onSessionChanged()
{
    TerminalSession* current = session();
    if (current != _shownSession) {
        disconnect(_sessionGone);
        _shownSession = current;
        _emulator.reset();
        if (current) {
            // The pool may end the session (ending it here, a sign-out) while it shows: nothing
            // that reads its emulator may outlive it.
            _sessionGone = connect(current, &TerminalSession::ending, this, [this] { dropTerminal(); });
        }
    }
    const std::optional<quint64> emulator = current ? std::optional<quint64>(current->terminalGeneration()) : std::nullopt;
    if (emulator != _emulator) {
        if (_emulator) {
            closeFind();
            forgetCommands();
        }
        _emulator = emulator;
        attachView();
    }
    if (_view) {
        // A free keyboard takes typing too: the first keystroke claims it, and what follows is
        // held until it is ours.
        _view->setReadOnly(!controlling() && !(current && terminalKeyboardFree(*current)));
        // The session resizes its emulator without output (another viewer's size, the session's
        // own): the view lays its lines out again, or it keeps scrolling over lines that are gone.
        if (current && current->terminal().columns() * 1000 + current->terminal().rows() != _laidOutSize) {
            _laidOutSize = current->terminal().columns() * 1000 + current->terminal().rows();
            _view->renderTerminal().markNeedsLayout();
            _view->viewport()->update();
        }
    }
    refresh();
}

void ExecutionViewer::dropTerminal()
{
    _findOpen = false;
    delete _findBar;
    _findBar = nullptr;
    forgetCommands();
    _reporter.reset();
    delete _view;
    _view = nullptr;
    _emulator.reset();
    _shownSession.clear();
    QPointer<ExecutionViewer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->onSessionChanged();
    });
}

void ExecutionViewer::attachView()
{
    TerminalSession* current = session();
    _reporter.reset();
    if (!current) {
        delete _view;
        _view = nullptr;
        return;
    }
    if (_view) {
        _view->setTerminal(current->terminal());
    } else {
        term::TerminalViewOptions view;
        view.controller = _selection.get();
        view.theme = terminalThemeFor(currentTokens());
        view.textStyle = terminalTextStyle(_settings, AppleTypography::monoFontFamily());
        view.autoResize = false;
        view.readOnly = !controlling() && !terminalKeyboardFree(*current);
        view.cursorType = terminalCursorType(_settings);
        term::TerminalShortcuts shortcuts;
        for (const auto& entry : term::defaultTerminalShortcuts())
            if (entry.second != term::TerminalIntent::selectAll)
                shortcuts.push_back(entry);
        view.shortcuts = shortcuts;
        view.onKeyEvent = [this](QKeyEvent& event) {
            return onTerminalKey(event) ? term::TerminalKeyResult::handled : term::TerminalKeyResult::ignored;
        };
        view.frameScheduler = _context.scheduler;
        _view = new term::TerminalView(current->terminal(), std::move(view), _box);
        _view->setObjectName(QStringLiteral("executionViewer.terminal"));
        _view->setProperty(kSnackBarLeavesEscape, true);
        _view->show();
        connect(_view, &term::TerminalView::userInput, this, [this] {
            if (TerminalSession* s = session())
                s->sawInput();
        });
        connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
        connect(_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { followScroll(); });
    }
    TerminalMouseReporter::Config reporter;
    reporter.view = _view;
    reporter.controller = _selection.get();
    reporter.controlling = [this] { return controlling(); };
    reporter.openLinkAt = [this](term::CellOffset cell) { openLinkAt(cell.x, cell.y); };
    reporter.requestFocus = [this] {
        if (_view)
            _view->requestKeyboard();
    };
    _reporter = std::make_unique<TerminalMouseReporter>(std::move(reporter));
    _measuredSize.reset();
    placeArea();
}

void ExecutionViewer::forgetCommands()
{
    _jumped = nullptr;
    _scrolled = nullptr;
}

const ShellCommand* ExecutionViewer::pinnedCommand() const
{
    return _jumped ? _jumped : _scrolled;
}

void ExecutionViewer::placeBody()
{
    if (!_body)
        return;
    const int width = _body->width();
    const int height = _body->height();
    const int sideWidth = _sidePanel ? std::clamp(int(width * 0.45), 0, kSideMax) : 0;
    _area->setGeometry(0, 0, width - sideWidth, height);
    if (_sidePanel)
        _sidePanel->setGeometry(width - sideWidth, 0, sideWidth, height);
    placeArea();
}

void ExecutionViewer::placeArea()
{
    if (!_area)
        return;
    const QRect area = _area->rect();
    _hscroll->setGeometry(area);
    int boxWidth = area.width();
    TerminalSession* current = session();
    if (_cellWidth && current)
        boxWidth = std::max(boxWidth, int(std::ceil(current->terminal().columns() * *_cellWidth)) + kInset);
    const int boxHeight = area.height() - (_hscroll->horizontalScrollBar()->isVisible() ? _hscroll->horizontalScrollBar()->height() : 0);
    _box->resize(boxWidth, std::max(0, boxHeight));
    if (_view)
        _view->setGeometry(0, 0, boxWidth, std::max(0, boxHeight));
    _dropHint->setGeometry(area);
    if (_checklist)
        _checklist->setGeometry(area.adjusted(16, 16, -16, -16));
    const int bottomHeight = _bottom->sizeHint().height();
    _bottom->setGeometry(0, area.height() - bottomHeight, area.width(), bottomHeight);
    _bottom->setVisible(!_chips->isHidden() || !_elsewhere->isHidden() || !_connection->isHidden());
    // The player's own controls stay above the banners.
    if (_player)
        _player->setGeometry(area.adjusted(0, 0, 0, _bottom->isVisible() ? -bottomHeight : 0));
    if (_askOpen) {
        const int askHeight = _askBox->sizeHint().height();
        _askBox->setGeometry(8, area.height() - (_bottom->isVisible() ? bottomHeight : 0) - askHeight - 8, area.width() - 16, askHeight);
    }
    if (!_pinnedBar->isHidden())
        _pinnedBar->setGeometry(0, 0, area.width(), _pinnedBar->sizeHint().height());
    if (_findBar)
        _findBar->setGeometry(area.width() - TerminalFindBar::kWidth - 8, 8, TerminalFindBar::kWidth, _findBar->sizeHint().height());
    // Later layers above earlier ones.
    for (QWidget* layer : {static_cast<QWidget*>(_dropHint), static_cast<QWidget*>(_checklist), static_cast<QWidget*>(_player),
                           static_cast<QWidget*>(_askBox), static_cast<QWidget*>(_pinnedBar), static_cast<QWidget*>(_findBar),
                           _bottom})
        if (layer)
            layer->raise();
    scheduleMeasure();
}

void ExecutionViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBody();
}

void ExecutionViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _attachment->setShown(true);
    placeBody();
}

void ExecutionViewer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _attachment->setShown(false);
}

void ExecutionViewer::scheduleMeasure()
{
    if (!_area)
        return;
    const QSize size = _area->size();
    if (_measuredSize && *_measuredSize == size && _measuredSettings && *_measuredSettings == _settings)
        return;
    _measuredSize = size;
    _measuredSettings = _settings;
    if (_measureQueued)
        return;
    _measureQueued = true;
    QPointer<ExecutionViewer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_measureQueued = false;
        self->measure();
    });
}

std::optional<std::pair<int, int>> ExecutionViewer::fitFor(QSizeF area, QSizeF cell) const
{
    if (cell.width() <= 0 || cell.height() <= 0)
        return std::nullopt;
    const int columns = int(std::floor((area.width() - kInset) / cell.width()));
    const int rows = int(std::floor((area.height() - kInset) / cell.height()));
    if (columns < 1 || rows < 1)
        return std::nullopt;
    return std::make_pair(columns, rows);
}

void ExecutionViewer::measure()
{
    TerminalSession* current = session();
    if (!_view || !current) {
        _measuredSize.reset();
        return;
    }
    const QSizeF cell = _view->renderTerminal().cellSize();
    if (cell.width() <= 0 || cell.height() <= 0) {
        _measuredSize.reset();
        return;
    }
    if (!_cellWidth || *_cellWidth != cell.width()) {
        _cellWidth = cell.width();
        placeArea();
    }
    if (const std::optional<std::pair<int, int>> fit = fitFor(QSizeF(_area->size()), cell))
        current->fitTo(*fit);
}

std::optional<double> ExecutionViewer::rowHeight() const
{
    TerminalSession* current = session();
    if (!_view || !current)
        return std::nullopt;
    const int lines = current->terminal().buffer().height();
    if (lines <= 0)
        return std::nullopt;
    return _view->renderTerminal().lineHeight();
}

std::optional<int> ExecutionViewer::scrolledUpRow() const
{
    const std::optional<double> row = rowHeight();
    if (!row || *row <= 0)
        return std::nullopt;
    const term::RenderTerminal& render = _view->renderTerminal();
    if (render.scrollOffset() >= render.maxScrollExtent() - 1)
        return std::nullopt;
    return int(std::floor(render.scrollOffset() / *row));
}

void ExecutionViewer::scrollTo(double offset)
{
    if (!_view)
        return;
    const double clamped = std::clamp(offset, 0.0, _view->renderTerminal().maxScrollExtent());
    _view->verticalScrollBar()->setValue(int(std::lround(clamped)));
    followScroll();
}

void ExecutionViewer::reveal(int row)
{
    const std::optional<double> height = rowHeight();
    if (!height)
        return;
    const double viewport = _view->renderTerminal().size().height();
    scrollTo(row * *height - (viewport - *height) / 2);
}

void ExecutionViewer::followScroll()
{
    TerminalSession* current = session();
    const ShellCommand* next = nullptr;
    if (current) {
        if (const std::optional<int> row = scrolledUpRow()) {
            next = current->commands().at(*row);
            if (next && (!next->promptAnchor || !next->promptAnchor->attached() || next->promptAnchor->y() >= *row))
                next = nullptr;
        }
    }
    if (next == _scrolled)
        return;
    _scrolled = next;
    refreshOverlays();
}

bool ExecutionViewer::jump(bool up)
{
    TerminalSession* current = session();
    const std::optional<double> height = rowHeight();
    if (!current || !height)
        return false;
    if (current->terminal().isUsingAltBuffer() || current->commands().all().empty())
        return false;
    int start = current->terminal().buffer().height();
    if (_jumped && _jumped->promptAnchor && _jumped->promptAnchor->attached())
        start = _jumped->promptAnchor->y();
    else if (const std::optional<int> row = scrolledUpRow())
        start = *row;
    const ShellCommand* target = current->commands().step(start, up);
    if (target)
        scrollTo(target->promptAnchor->y() * *height);
    else if (!up)
        scrollTo(_view->renderTerminal().maxScrollExtent());
    _jumped = target;
    refreshOverlays();
    return target || !up;
}

void ExecutionViewer::copyOutput(const ShellCommand& command)
{
    TerminalSession* current = session();
    if (!current)
        return;
    if (_context.clipboard.setText)
        _context.clipboard.setText(ShellCommands::outputOf(current->terminal(), command));
    say(QStringLiteral("Output copied"), 4000);
}

void ExecutionViewer::openFind()
{
    if (_findOpen && _findBar) {
        _findBar->focusQuery();
        return;
    }
    _findOpen = true;
    refreshOverlays();
    if (_findBar)
        _findBar->focusQuery();
}

void ExecutionViewer::closeFind()
{
    if (!_findOpen)
        return;
    _findOpen = false;
    refreshOverlays();
    if (_view)
        _view->requestKeyboard();
}

void ExecutionViewer::findStep(bool backwards)
{
    if (_findOpen && _findBar && !_findQuery.isEmpty())
        _findBar->step(backwards ? -1 : 1);
    else
        openFind();
}

void ExecutionViewer::openAsk()
{
    _askOpen = true;
    refreshOverlays();
    QPointer<ExecutionViewer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_askOpen)
            self->_askBox->focusField();
    });
}

void ExecutionViewer::closeAsk()
{
    _askOpen = false;
    refreshOverlays();
    if (_view)
        _view->requestKeyboard();
}

void ExecutionViewer::ask(const QString& text)
{
    closeAsk();
    TerminalSession* current = session();
    if (!canAsk() || !current)
        return;
    spawn(openThread(current->execution()->executionRunId, std::nullopt, text), "asking Wendo about a session");
}

QCoro::Task<void> ExecutionViewer::openThread(QString runId, std::optional<QString> draft, std::optional<QString> question)
{
    if (!_options.onOpenThread || _threadBusy)
        co_return;
    _threadBusy = true;
    refresh();
    QPointer<ExecutionViewer> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> opening = _options.onOpenThread(std::move(runId), std::move(draft), std::move(question));
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _threadBusy = false;
        refresh();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ExecutionViewer::performControl(const QString& name, std::function<QCoro::Task<void>()> action, QString done)
{
    if (!_inFlight.isEmpty())
        return;
    spawn(runControl(name, std::move(action), std::move(done)), "a terminal hand-over");
}

QCoro::Task<void> ExecutionViewer::runControl(QString name, std::function<QCoro::Task<void>()> action, QString done)
{
    _inFlight = name;
    refreshControls();
    QPointer<ExecutionViewer> self(this);
    std::exception_ptr failure;
    std::optional<QString> refusal;
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (const BackendApiException& refused) {
        refusal = refused.message();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        say(refusal ? *refusal : done);
    _inFlight.clear();
    refreshControls();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ExecutionViewer::end()
{
    TerminalSessionPool* pool = _context.pool;
    QPointer<TerminalSession> ending = session();
    if (!ending || !_context.cancel || _ending)
        co_return;
    _ending = true;
    refreshControls();
    QPointer<ExecutionViewer> self(this);
    const AliveGuard poolAlive = pool ? pool->aliveGuard() : AliveGuard();
    const QString executionId = ending->executionId();
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<TerminalExecution>> cancelling = _context.cancel(executionId);
        const std::optional<TerminalExecution> record = co_await std::move(cancelling);
        if (record) {
            if (ending)
                ending->setExecution(*record);
            if (pool && poolAlive)
                pool->end(executionId);
            if (self) {
                say(QStringLiteral("Session ended."), 4000);
                if (_options.onEnded)
                    _options.onEnded();
            }
        }
    } catch (const BackendApiException& refused) {
        if (self)
            say(refused.message());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _ending = false;
        refresh();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ExecutionViewer::pick()
{
    if (_picking || !_context.pickFiles)
        co_return;
    _picking = true;
    refreshControls();
    QPointer<ExecutionViewer> self(this);
    std::exception_ptr failure;
    try {
        const QStringList paths = _context.pickFiles();
        if (self && !paths.isEmpty()) {
            QCoro::Task<void> attaching = attachAll(terminalFileOffers(paths));
            co_await std::move(attaching);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _picking = false;
        refreshControls();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ExecutionViewer::attachAll(QList<TerminalFileOffer> files)
{
    QCoro::Task<void> attaching = _uploads->attachAll(std::move(files));
    co_await std::move(attaching);
}

void ExecutionViewer::paste()
{
    TerminalSession* current = session();
    if (!current)
        return;
    const QStringList files = _context.clipboard.files ? _context.clipboard.files() : QStringList();
    if (!files.isEmpty()) {
        spawn(attachAll(terminalFileOffers(files)), "attaching pasted files");
        return;
    }
    const QString text = _context.clipboard.text ? _context.clipboard.text() : QString();
    if (!text.isEmpty()) {
        current->terminal().paste(text);
        _selection->clearSelection();
        return;
    }
    const QByteArray png = _context.clipboard.png ? _context.clipboard.png() : QByteArray();
    if (png.isEmpty())
        return;
    TerminalFileOffer image;
    image.name = terminalScreenshotName(QDateTime::currentDateTime());
    image.size = png.size();
    image.read = [png]() -> QCoro::Task<QByteArray> { co_return png; };
    spawn(attachAll({image}), "attaching a pasted image");
}

void ExecutionViewer::typeSnippet(const QString& text)
{
    TerminalSession* current = session();
    if (!current || !controlling() || !current->execution() || finished())
        return;
    current->terminal().paste(text);
    if (_view)
        _view->requestKeyboard();
}

void ExecutionViewer::openLinkAt(int column, int row)
{
    TerminalSession* current = session();
    if (!current)
        return;
    const term::Buffer& buffer = current->terminal().buffer();
    if (row < 0 || row >= buffer.height())
        return;
    const TerminalLine line = TerminalLine::around(buffer, row);
    const std::optional<QString> link = urlAt(line.text, line.indexAt(term::CellOffset{column, row}));
    if (!link)
        return;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid())
        return;
    if (!_context.openLink || !_context.openLink(url))
        say(QStringLiteral("Could not open the link."));
}

bool ExecutionViewer::onTerminalKey(QKeyEvent& event)
{
    const bool press = event.type() == QEvent::KeyPress;
    const bool firstPress = press && !event.isAutoRepeat();
    const int key = event.key();
    if (firstPress && key == Qt::Key_I && viewerChord(event)) {
        if (_askOpen) {
            closeAsk();
            return true;
        }
        if (canAsk()) {
            openAsk();
            return true;
        }
    }
    if (firstPress && _jumped) {
        const bool jumpKey = (key == Qt::Key_Up || key == Qt::Key_Down) && viewerChord(event);
        if (!jumpKey && !viewerIsModifierKey(key)) {
            _jumped = nullptr;
            refreshOverlays();
        }
    }
    if (press) {
        if (const std::optional<TerminalKeyAction> action = viewerKeyAction(event)) {
            TerminalSession* current = session();
            if (const auto* step = std::get_if<TerminalFindStepKey>(&*action)) {
                findStep(step->backwards);
            } else if (const auto* zoom = std::get_if<TerminalZoomKey>(&*action)) {
                const Json next = zoomedTerminalSettings(_settings, zoom->delta);
                if (next != _settings && _context.writeSettings)
                    _context.writeSettings(next);
            } else if (std::holds_alternative<TerminalSelectAllKey>(*action)) {
                if (current)
                    selectAllOfTerminal(current->terminal(), *_selection);
            } else if (std::holds_alternative<TerminalClearKey>(*action)) {
                _selection->clearSelection();
                if (current) {
                    clearTerminalKeepingCursorLine(current->terminal());
                    current->commands().clear();
                }
                forgetCommands();
                refreshOverlays();
            } else if (const auto* send = std::get_if<TerminalSendKey>(&*action)) {
                if (controlling() && current) {
                    current->terminal().textInput(send->text);
                    _view->scrollToBottom();
                }
            }
            return true;
        }
    }
    if (!firstPress && !(press && event.isAutoRepeat()))
        return false;
    if (!press || !viewerChord(event))
        return false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        return jump(key == Qt::Key_Up);
    case Qt::Key_F:
        openFind();
        return true;
    case Qt::Key_V:
        if (!controlling())
            return false;
        paste();
        return true;
    default:
        return false;
    }
}

void ExecutionViewer::toggleSide(Side side)
{
    _side = _side == side ? Side::none : side;
    rebuildSide();
    refresh();
}

void ExecutionViewer::rebuildSide()
{
    delete _sidePanel;
    _sidePanel = nullptr;
    TerminalSession* current = session();
    const std::optional<TerminalExecution> execution = current ? current->execution() : std::nullopt;
    const bool hasComputer = execution && execution->computerId && !execution->computerId->isEmpty();
    QWidget* content = nullptr;
    switch (_side) {
    case Side::changes:
        if (hasComputer)
            content = new TerminalChanges(_options.executionId, _store.revision, _context.panes);
        break;
    case Side::files:
        if (hasComputer && !execution->finished())
            content = new TerminalFiles(_options.executionId, _context.panes);
        break;
    case Side::sessions: {
        QWidget* overview = _context.makeSessionsOverview ? _context.makeSessionsOverview(_options.executionId) : new QWidget();
        content = new TerminalPane(TerminalPane::titleText(QStringLiteral("All sessions")), overview);
        break;
    }
    case Side::settings: {
        TerminalSettingsPanel* panel = _context.makeSettingsPanel ? _context.makeSettingsPanel() : new TerminalSettingsPanel();
        panel->setCanType(controlling() && execution && !execution->finished());
        connect(panel, &TerminalSettingsPanel::typeRequested, this, [this](const QString& text) { typeSnippet(text); });
        auto* scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* margin = new QWidget();
        auto* marginColumn = new QVBoxLayout(margin);
        marginColumn->setContentsMargins(12, 12, 12, 12);
        marginColumn->addWidget(panel);
        marginColumn->addStretch(1);
        scroll->setWidget(margin);
        content = new TerminalPane(TerminalPane::titleText(QStringLiteral("Terminal settings")), scroll);
        break;
    }
    case Side::split: {
        auto* list = new QWidget();
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(4, 4, 4, 4);
        listColumn->setSpacing(0);
        for (const auto& [id, label] : std::as_const(_store.siblings)) {
            auto* row = new AppMenuItem(label, kViewerTerminalGlyph, false, list);
            connect(row, &AppInteraction::tapped, this, [this, id = id] {
                _side = Side::none;
                QTimer::singleShot(0, this, [this] {
                    rebuildSide();
                    refresh();
                });
                if (_options.onSplit)
                    _options.onSplit(id);
            });
            listColumn->addWidget(row);
        }
        listColumn->addStretch(1);
        content = new TerminalPane(TerminalPane::titleText(QStringLiteral("Show beside this one")), list);
        break;
    }
    case Side::none:
        break;
    }
    if (!content)
        return;
    _sidePanel = new ViewerGround(_body, true);
    _sidePanel->setObjectName(QStringLiteral("executionViewer.side"));
    auto* column = new QVBoxLayout(_sidePanel);
    column->setContentsMargins(1, 0, 0, 0);
    column->addWidget(content);
    _sidePanel->show();
}

bool ExecutionViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _body && event->type() == QEvent::Resize) {
        placeBody();
        return false;
    }
    if (watched != _area)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        placeArea();
        break;
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            _dragOver = true;
            refreshOverlays();
        }
        return true;
    }
    case QEvent::DragLeave:
        _dragOver = false;
        refreshOverlays();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        _dragOver = false;
        refreshOverlays();
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        drop->acceptProposedAction();
        spawn(attachAll(terminalFileOffers(paths)), "attaching dropped files");
        return true;
    }
    case QEvent::KeyPress:
        // Keys the terminal left alone stop here while the user holds the keyboard.
        if (controlling()) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* ExecutionViewer::setupChecklist() const
{
    return _checklist;
}

} // namespace tolvik
