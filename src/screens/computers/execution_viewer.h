#pragma once

#include "models/computers/computer_commands.h"
#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_pane_source.h"
#include "models/computers/terminal_run.h"
#include "models/computers/terminal_workspace.h"
#include "models/computers/this_computer.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QScrollArea;

namespace tolvik {

namespace term {
class TerminalView;
}

class CallSurfaces;
class Clock;
class ExecutionSetupChecklist;
class ExecutionViewerAttachment;
class HoldableSelectionController;
class PortLinks;
class RecordingPlayer;
class Scheduler;
struct ShellCommand;
class TerminalActionButton;
class TerminalAskBox;
class TerminalConnectionBanner;
class TerminalDropHint;
class TerminalFindBar;
class TerminalKeyboardElsewhereBanner;
class TerminalMouseReporter;
class TerminalPinnedCommand;
class TerminalSession;
class TerminalSessionPool;
class TerminalSettingsPanel;
class TerminalUploadChips;
class TerminalUploadQueue;

// How a host shows the viewer.
struct ExecutionViewerOptions
{
    QString executionId;
    // Opens the run's thread; a draft is left unsent there, a question is sent.
    std::function<QCoro::Task<void>(QString runId, std::optional<QString> draft, std::optional<QString> question)>
        onOpenThread;
    std::function<void(const QString& executionId)> onSplit; // another session beside this one
    std::function<void()> onEnded;
    // The host frames the control row itself (controlRow()); no hand-over controls, no full screen.
    bool hostFramesControls = false;
    bool fullScreen = false; // the run terminal page
};

// The system clipboard as the viewer reads it; every read answers empty when it cannot be served.
struct ExecutionViewerClipboard
{
    std::function<QStringList()> files; // copied files' paths
    std::function<QString()> text;
    std::function<QByteArray()> png; // an image, as PNG
    std::function<void(const QString&)> setText;

    // The window system's clipboard: text/uri-list and GNOME's copied files, text, images.
    static ExecutionViewerClipboard system();
};

// What the viewer reads of the window and the account. The app fills it over the window's
// holders (makeBoundExecutionViewer); tests and galleries give their own.
struct ExecutionViewerContext
{
    TerminalSessionPool* pool = nullptr; // none while signed out
    Clock* clock = nullptr;              // required
    Scheduler* scheduler = nullptr;      // required
    CallSurfaces* calls = nullptr;
    ThisComputer thisComputer;
    TerminalPaneSource panes;
    ExecutionSetupSource timeline;
    // Ends the execution; its record, or none.
    std::function<QCoro::Task<std::optional<TerminalExecution>>(QString executionId)> cancel;
    std::function<void(const QString& location)> pushRoute;
    // Opens a web link outside; false when nothing opened it.
    std::function<bool(const QUrl&)> openLink;
    // A snack bar for ms milliseconds; none: the window's snack-bar host.
    std::function<void(const QString& text, int ms)> tell;
    std::function<QWidget*(const QString& executionId)> makeSessionsOverview;
    std::function<TerminalSettingsPanel*()> makeSettingsPanel;
    std::function<void(const Json& settings)> writeSettings; // "terminals.settings"
    std::function<QStringList()> pickFiles;
    ExecutionViewerClipboard clipboard = ExecutionViewerClipboard::system();
};

// What the viewer shows of the task terminals store, chosen so that only a change of these
// values rebuilds it.
struct ExecutionViewerStoreValues
{
    bool attention = false;
    QList<ListeningPort> ports;
    QString revision;
    QList<QPair<QString, QString>> siblings; // execution id, label
    bool operator==(const ExecutionViewerStoreValues&) const = default;
};

// The connection note under the terminal, or none.
struct TerminalConnectionNote
{
    QString text;
    bool spinner = false;
    bool operator==(const TerminalConnectionNote&) const = default;
};
// What the note is chosen from.
struct TerminalConnectionState
{
    std::optional<TerminalExecution> execution;
    std::optional<QString> refusalNote;
    bool inputUndelivered = false;
    bool everConnected = false;
    bool connected = false;
    bool serverRestarting = false;
};
std::optional<TerminalConnectionNote> terminalConnectionNote(const TerminalConnectionState& state);
std::optional<TerminalConnectionNote> terminalConnectionNote(const TerminalSession& session);

// The interactive terminal of one execution: the session's live emulator with the control row
// (hand-over, attach, end, full screen, changes, files, replay, split, all sessions, settings,
// discuss), the set-up checklist while it starts, the replay player once it ended, the find bar,
// the pinned command, the ask box, the drop hint, uploads and the keyboard and connection banners,
// and a side panel. Sizes the session to the whole cells that fit its area.
class ExecutionViewer final : public QWidget
{
    Q_OBJECT

public:
    enum class Side { none, changes, files, sessions, settings, split };
    static constexpr int kSideMax = 448;
    static constexpr int kInset = 16; // the view's left and right margins

    ExecutionViewer(ExecutionViewerOptions options, ExecutionViewerContext context, QWidget* parent = nullptr);
    ~ExecutionViewer() override;

    // Another execution: the uploads empty, find and the ask box close.
    void setExecutionId(const QString& executionId);
    void setPool(TerminalSessionPool* pool);
    void setStoreValues(ExecutionViewerStoreValues values);
    void setSettings(const Json& settings);

    TerminalSession* session() const;
    const ExecutionViewerOptions& options() const { return _options; }
    // The control row; a host that frames it takes it out (hostFramesControls).
    QWidget* controlRow() const { return _controls; }
    term::TerminalView* terminalView() const { return _view; }
    QList<TerminalActionButton*> shownControls() const;
    TerminalActionButton* control(const QString& label) const;
    Side side() const { return _side; }
    QWidget* sidePanel() const { return _sidePanel; }
    TerminalFindBar* findBar() const { return _findBar; }
    TerminalPinnedCommand* pinnedBar() const { return _pinnedBar; }
    TerminalAskBox* askBox() const { return _askBox; }
    TerminalDropHint* dropHint() const { return _dropHint; }
    TerminalUploadChips* uploadChips() const { return _chips; }
    TerminalUploadQueue& uploads() const { return *_uploads; }
    TerminalConnectionBanner* connectionBanner() const { return _connection; }
    TerminalKeyboardElsewhereBanner* keyboardBanner() const { return _elsewhere; }
    PortLinks* portLinks() const { return _ports; }
    QWidget* setupChecklist() const;
    RecordingPlayer* player() const { return _player; }
    const ShellCommand* pinnedCommand() const;
    const ShellCommand* jumpedCommand() const { return _jumped; }
    const QString& findQuery() const { return _findQuery; }
    std::optional<double> cellWidth() const { return _cellWidth; }

    // The commands, as their keys and controls run them.
    void toggleSide(Side side);
    void openFind();
    void closeFind();
    void findStep(bool backwards);
    bool jump(bool up);
    void copyOutput(const ShellCommand& command);
    void openAsk();
    void closeAsk();
    void ask(const QString& text);
    void paste();
    [[nodiscard]] QCoro::Task<void> attachAll(QList<struct TerminalFileOffer> files);
    void openLinkAt(int column, int row);
    // The whole cells that fit an area; none when one column or row does not.
    std::optional<std::pair<int, int>> fitFor(QSizeF area, QSizeF cell) const;
    // Centres a buffer row.
    void reveal(int row);
    void scrollTo(double offset);
    std::optional<double> rowHeight() const;
    std::optional<int> scrolledUpRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control;
    void buildControls();
    void refresh();
    void refreshControls();
    void refreshBanners();
    void refreshOverlays();
    void rebuildSide();
    void placeBody();
    void placeArea();
    void onSessionChanged();
    void attachView();
    void dropTerminal();
    void measure();
    void scheduleMeasure();
    void followScroll();
    bool onTerminalKey(QKeyEvent& event);
    void performControl(const QString& name, std::function<QCoro::Task<void>()> action, QString done);
    [[nodiscard]] QCoro::Task<void> runControl(QString name, std::function<QCoro::Task<void>()> action, QString done);
    [[nodiscard]] QCoro::Task<void> end();
    [[nodiscard]] QCoro::Task<void> openThread(QString runId, std::optional<QString> draft, std::optional<QString> question);
    [[nodiscard]] QCoro::Task<void> pick();
    void say(const QString& text, int ms = 4000);
    bool controlling() const;
    bool finished() const;
    bool canAsk() const;
    void forgetCommands();
    void typeSnippet(const QString& text);

    ExecutionViewerOptions _options;
    ExecutionViewerContext _context;
    ExecutionViewerStoreValues _store;
    Json _settings = Json::object();
    std::unique_ptr<HoldableSelectionController> _selection;
    std::unique_ptr<ExecutionViewerAttachment> _attachment;
    std::unique_ptr<TerminalUploadQueue> _uploads;
    QPointer<TerminalSession> _shownSession;
    std::optional<quint64> _emulator; // the session's emulator generation shown
    int _laidOutSize = 0;             // columns * 1000 + rows the view last laid out
    QMetaObject::Connection _sessionGone;

    QWidget* _strip = nullptr;
    QWidget* _controls = nullptr;
    PortLinks* _ports = nullptr;
    QList<Control*> _controlList;
    QWidget* _body = nullptr;
    QWidget* _area = nullptr;
    QWidget* _sidePanel = nullptr;
    QScrollArea* _hscroll = nullptr;
    QWidget* _box = nullptr;
    term::TerminalView* _view = nullptr;
    std::unique_ptr<TerminalMouseReporter> _reporter;
    TerminalDropHint* _dropHint = nullptr;
    ExecutionSetupChecklist* _checklist = nullptr;
    RecordingPlayer* _player = nullptr;
    TerminalAskBox* _askBox = nullptr;
    TerminalPinnedCommand* _pinnedBar = nullptr;
    TerminalFindBar* _findBar = nullptr;
    QWidget* _bottom = nullptr;
    TerminalUploadChips* _chips = nullptr;
    TerminalKeyboardElsewhereBanner* _elsewhere = nullptr;
    TerminalConnectionBanner* _connection = nullptr;

    Side _side = Side::none;
    bool _findOpen = false;
    QString _findQuery;
    const ShellCommand* _jumped = nullptr;
    const ShellCommand* _scrolled = nullptr;
    bool _replay = false;
    bool _askOpen = false;
    bool _ending = false;
    bool _threadBusy = false;
    bool _picking = false;
    bool _dragOver = false;
    QString _inFlight; // "pause", "take_over", "hand_back", "resume" or empty
    std::optional<double> _cellWidth;
    std::optional<QSize> _measuredSize;
    std::optional<Json> _measuredSettings;
    bool _measureQueued = false;
    bool _attentionQueued = false;

Q_SIGNALS:
    // The store's "Needs you" mark was seen.
    void attentionSeen(const QString& executionId);
};

} // namespace tolvik
