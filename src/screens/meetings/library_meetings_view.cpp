#include "screens/meetings/library_meetings_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/call_log/call_history_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/meetings/meeting_capture_screen_port.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/meetings/meeting_row_actions.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/library_row_time.h"
#include "widgets/meeting_capture/meeting_rows.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kMeetingsUploadGlyph = 0xE19E; // upload
const QString kOnDevicePrefix = QStringLiteral("device:");

} // namespace

QString recordingUploadFilter()
{
    return QStringLiteral("Recordings (*.m4a *.mp3 *.wav *.aac *.ogg *.opus *.flac *.webm *.mp4 *.mov *.m4v *.mkv)");
}

QCoro::Task<void> uploadPickedRecording(QPointer<QWidget> context, MeetingCaptureScreenPort& service, QString path)
{
    if (path.isEmpty())
        co_return;
    QPointer<MeetingCaptureScreenPort> held(&service);
    if (!held)
        co_return;
    try {
        co_await held->uploadRecording(path);
    } catch (const std::exception& error) {
        qWarning("meetings: a picked recording was not queued: %s", error.what());
        if (context)
            if (SnackBarHost* host = SnackBarHost::forWidget(context))
                host->show({.text = kUploadRecordingFailedText});
    }
}

QCoro::Task<void> pickRecordingToUpload(QPointer<QWidget> context, MeetingCaptureScreenPort& service)
{
    QPointer<MeetingCaptureScreenPort> held(&service);
    const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Upload a recording"), QString(),
                                                      recordingUploadFilter());
    if (path.isEmpty() || !held)
        co_return;
    co_await uploadPickedRecording(context, *held, path);
}

QList<QWidget*> libraryMeetingsHeaderActions(StateContainer& state, bool wide)
{
    if (!state.read(isMeetingCaptureAvailableProvider).state())
        return {};
    AppInteraction* action = nullptr;
    if (wide) {
        auto* button = new AppButton(QStringLiteral("Upload a recording"));
        button->setSize(AppButtonSize::sm);
        button->setIcon(kMeetingsUploadGlyph);
        action = button;
    } else {
        action = new AppIconButton(kMeetingsUploadGlyph, QStringLiteral("Upload a recording"));
    }
    action->setObjectName(QStringLiteral("meetings-upload"));
    MeetingCaptureScreenPort* capture = MeetingCaptureScreenPort::forState(state, action);
    QObject::connect(action, &AppInteraction::tapped, action, [capture, action] {
        spawn(pickRecordingToUpload(QPointer<QWidget>(action->window()), *capture), "upload a recording");
    });
    return {action};
}

class LibraryMeetingsView::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(LibraryMeetingsView& view) : _view(view) {}
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("device")) {
            auto* row = new OnDeviceRowView(parent);
            QObject::connect(row, &OnDeviceRowView::pickRequested, &_view, &LibraryMeetingsView::pickCaptureRequested);
            QObject::connect(row, &OnDeviceRowView::deleteRequested, &_view,
                             &LibraryMeetingsView::deleteCaptureRequested);
            return row;
        }
        auto* row = new LibraryMeetingRowView(parent);
        QObject::connect(row, &LibraryMeetingRowView::open, &_view, [this, row] {
            if (const std::optional<QString> room = _rooms.value(row))
                Q_EMIT _view.openRoomRequested(*room);
        });
        QObject::connect(row, &LibraryMeetingRowView::menuItemChosen, &_view, [this, row](const QString& id) {
            const LibraryMeetingNode* node = _view.meetingNode(_view._list->keyForRow(row));
            if (node && _view._state)
                _view.runMenuItem(id, MeetingRowTarget{node->roomId, node->sessionPk()});
        });
        return row;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        ++_view._rowsBound;
        if (key.startsWith(kOnDevicePrefix)) {
            const QString id = key.mid(kOnDevicePrefix.size());
            if (const auto found = _view._captures.constFind(id); found != _view._captures.cend())
                static_cast<OnDeviceRowView*>(row)->bind(*found);
            return;
        }
        const LibraryMeetingNode* node = _view.meetingNode(key);
        if (!node)
            return;
        QString time;
        if (const std::optional<Instant> started = node->startedAt ? parseIsoLenient(*node->startedAt) : std::nullopt)
            time = LibraryRowTime::textFor(*started, _view._now());
        const bool openable = node->roomId && !node->roomId->isEmpty();
        _rooms[row] = openable ? node->roomId : std::nullopt;
        auto* meetingRow = static_cast<LibraryMeetingRowView*>(row);
        meetingRow->bind(node->title, meetingRowSubtitle(*node), node->source, node->captureApp.value_or(QString()),
                         time, openable);
        meetingRow->setMenu(_view.menuFor(*node), _view.meetingError(*node));
    }
    void unbindRow(QWidget* row, const QString&) override { _rooms.remove(row); }
    QString rowKind(const QString& key) const override
    {
        return key.startsWith(kOnDevicePrefix) ? QStringLiteral("device") : QStringLiteral("meeting");
    }
    int estimateHeight(const QString& key, int) const override
    {
        if (key.startsWith(kOnDevicePrefix))
            return LibraryMeetingRowView::kHeight;
        // Only an error line makes a row taller, and errors are rare: look for one first.
        const LibraryMeetingNode* node = _view._meetingErrors.isEmpty() ? nullptr : _view.meetingNode(key);
        return LibraryMeetingRowView::heightFor(node && !_view.meetingError(*node).isEmpty() && !_view.menuFor(*node).isEmpty());
    }
    int measureRow(QWidget* row, const QString&, int) const override { return row->height(); }

private:
    LibraryMeetingsView& _view;
    QHash<QWidget*, std::optional<QString>> _rooms;
};

LibraryMeetingsView::LibraryMeetingsView(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    _filters = new FilterPillRow;
    _filters->setSemanticLabel(QStringLiteral("Meeting sources"));
    _filters->setPills({{.value = QStringLiteral("all"), .label = QStringLiteral("All")},
                        {.value = QStringLiteral("calls"), .label = QStringLiteral("Calls")},
                        {.value = QStringLiteral("in_person"), .label = QStringLiteral("In person")},
                        {.value = QStringLiteral("upload"), .label = QStringLiteral("Uploaded")}});
    _filters->setValue(_filter);
    connect(_filters, &FilterPillRow::valueChosen, this, [this](const QVariant& value) { pickFilter(value.toString()); });
    column->addWidget(_filters);
    _notice = new QLabel;
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    _notice->setFont(AppleTypography::captionStyle().toFont());
    QPalette muted = _notice->palette();
    muted.setColor(QPalette::WindowText, currentTokens().ink(60));
    _notice->setPalette(muted);
    column->addWidget(_notice);
    _list = new KeyedList;
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);
    _more = new AppButton(QStringLiteral("Show more"));
    _more->setObjectName(QStringLiteral("meetings-show-more"));
    _more->setVariant(AppButtonVariant::outline);
    _more->setSize(AppButtonSize::sm);
    connect(_more, &AppInteraction::tapped, this, [this] { load(true); });
    column->addWidget(_more, 0, Qt::AlignHCenter);

    listen(state.read(libraryTreeProvider), this, [this](const LibraryTreeData&) { render(); });
    // The rows' menus follow meeting capture's availability, their error lines the call history's.
    listen(state.read(isMeetingCaptureAvailableProvider), this, [this](const bool&) { refreshMenus(); });
    listen(select(state.read(callHistoryProvider), &CallHistoryState::meetingErrors), this,
           [this](const QMap<QString, QString>& errors) {
               _meetingErrors = errors;
               refreshMenus();
           });
    _meetingErrors = state.read(callHistoryProvider).state().meetingErrors;
    bindCaptureService();
    // The level loads after the first frame, so opening the page never waits on it.
    QTimer::singleShot(0, this, [this] { load(); });
    render();
}

LibraryMeetingsView::~LibraryMeetingsView() = default;

void LibraryMeetingsView::bindCaptureService()
{
    _capture = MeetingCaptureScreenPort::forState(*_state, this);
    if (!_capture->bound())
        return;
    connect(_capture, &MeetingCaptureScreenPort::onDeviceCapturesChanged, this,
            [this] { setOnDevice(_capture->onDeviceCaptures()); });
    connect(this, &LibraryMeetingsView::pickCaptureRequested, _capture, &MeetingCaptureScreenPort::pickCapture);
    connect(this, &LibraryMeetingsView::deleteCaptureRequested, _capture, &MeetingCaptureScreenPort::remove);
    connect(this, &LibraryMeetingsView::openRoomRequested, _capture, &MeetingCaptureScreenPort::openRoom);
    _allOnDevice = _capture->onDeviceCaptures();
    _capture->refreshOnDevice();
}

Instant LibraryMeetingsView::_now() const
{
    return _state ? windowClock(*_state).now() : Instant();
}

QList<CallListMenuItem> LibraryMeetingsView::menuFor(const LibraryMeetingNode& node) const
{
    if (!_state)
        return {};
    const std::shared_ptr<const MeetingRowActions> actions = _state->read(meetingRowActionsProvider).state();
    if (!actions || !actions->menu)
        return {};
    return actions->menu(*_state, node.canDeleteForEveryone, MeetingRowTarget{node.roomId, node.sessionPk()});
}

QString LibraryMeetingsView::meetingError(const LibraryMeetingNode& node) const
{
    return _meetingErrors.value(node.sessionPk());
}

void LibraryMeetingsView::runMenuItem(const QString& id, const MeetingRowTarget& target)
{
    if (!_state)
        return;
    const std::shared_ptr<const MeetingRowActions> actions = _state->read(meetingRowActionsProvider).state();
    if (!actions)
        return;
    CallHistoryNotifier& history = _state->read(callHistoryProvider);
    if (id == QLatin1String(CallListRow::kRemoveItem) && actions->remove)
        spawn(actions->remove(this, history, target), "removing a meeting from the list");
    else if (id == QLatin1String(CallListRow::kDeleteItem) && actions->confirmDelete)
        spawn(actions->confirmDelete(this, history, target), "deleting a meeting for everyone");
}

void LibraryMeetingsView::refreshMenus()
{
    QStringList meetings;
    for (const QString& key : std::as_const(_keys))
        if (!key.startsWith(kOnDevicePrefix))
            meetings << key;
    if (!meetings.isEmpty())
        _list->keysChanged(meetings);
}

QString LibraryMeetingsView::levelKey() const
{
    return library_keys::meetingsLevelKey(_filter);
}

void LibraryMeetingsView::load(bool more)
{
    if (_state)
        spawn(_state->read(libraryTreeProvider).loadLevel(levelKey(), more), "load the meetings");
}

void LibraryMeetingsView::pickFilter(const QString& filter)
{
    if (filter == _filter)
        return;
    _filter = filter;
    _filters->setValue(filter);
    render();
    load();
}

void LibraryMeetingsView::setOnDevice(QList<PendingCapture> captures)
{
    _allOnDevice = std::move(captures);
    render();
}

const LibraryMeetingNode* LibraryMeetingsView::meetingNode(const QString& id) const
{
    const auto found = _nodes.constFind(id);
    return found == _nodes.constEnd() ? nullptr : found->as<LibraryMeetingNode>();
}

QStringList LibraryMeetingsView::rowTitles() const
{
    QStringList titles;
    for (const QString& key : _keys) {
        if (key.startsWith(kOnDevicePrefix)) {
            if (const auto found = _captures.constFind(key.mid(kOnDevicePrefix.size())); found != _captures.cend())
                titles << (found->title && !found->title->isEmpty() ? *found->title : found->appName);
        } else if (const LibraryMeetingNode* node = meetingNode(key))
            titles << node->title;
    }
    return titles;
}

QString LibraryMeetingsView::noticeText() const
{
    return _notice->isHidden() ? QString() : _notice->text();
}

AppButton* LibraryMeetingsView::showMoreButton() const
{
    return _more->isHidden() ? nullptr : _more;
}

void LibraryMeetingsView::render()
{
    if (!_state)
        return;
    const TreeLevel* level = _state->read(libraryTreeProvider).state().levels.find(levelKey());
    const QStringList before = _keys;
    QHash<QString, LibraryNodeRef> nodes;
    QHash<QString, PendingCapture> captures;
    _keys.clear();
    _onDevice.clear();
    for (const PendingCapture& capture : std::as_const(_allOnDevice))
        if (onDeviceMatchesFilter(capture.kind, _filter) && !captures.contains(capture.recordingId)) {
            _onDevice << capture;
            captures.insert(capture.recordingId, capture);
            _keys << kOnDevicePrefix + capture.recordingId;
        }
    if (level) {
        nodes.reserve(level->items.size());
        for (const LibraryNodeRef& node : level->items)
            if (const auto* meeting = node.isNull() ? nullptr : node.as<LibraryMeetingNode>();
                meeting && !nodes.contains(meeting->id)) {
                nodes.insert(meeting->id, node);
                _keys << meeting->id;
            }
    }
    // Only rows whose data changed are bound again: a node told more is one new row.
    QStringList changed;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        if (const auto old = _nodes.constFind(it.key()); old != _nodes.cend() && !(*old == *it))
            changed << it.key();
    for (auto it = captures.cbegin(); it != captures.cend(); ++it)
        if (const auto old = _captures.constFind(it.key()); old != _captures.cend() && *old != *it)
            changed << kOnDevicePrefix + it.key();
    _nodes = std::move(nodes);
    _captures = std::move(captures);
    if (_keys != before)
        _list->setKeys(_keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _list->setVisible(!_keys.isEmpty());
    _more->setVisible(level && level->nextCursor.has_value());
    _more->setLoading(level && level->loading);
    if (!_keys.isEmpty())
        _notice->hide();
    else {
        _notice->setText(!level || level->loading ? QStringLiteral("Loading…")
                         : level->failed          ? QStringLiteral("Couldn't load meetings")
                                                  : QStringLiteral("Recorded meetings show up here"));
        _notice->show();
    }
}

} // namespace tolvik
