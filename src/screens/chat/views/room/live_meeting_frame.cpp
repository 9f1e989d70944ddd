#include "screens/chat/views/room/live_meeting_frame.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/agents/call_facts.h"
#include "widgets/ui/controls/app_button.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/motion/while_shown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kLiveMeetingDockPadX = 12;
constexpr int kLiveMeetingDockPadY = 8;

void liveMeetingInk(QLabel* label, ColorRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(role));
    label->setPalette(palette);
}

} // namespace

qint64 liveChatUnread(const QList<ChatMessage>& messages, const QSet<QString>& seenIds,
                      const std::optional<QString>& viewerId)
{
    qint64 count = 0;
    for (const ChatMessage& message : messages) {
        if (message.isDeleted || seenIds.contains(message.id))
            continue;
        if (viewerId && message.senderId == *viewerId)
            continue;
        ++count;
    }
    return count;
}

QString liveMeetingClock(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const QString tail = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QString::number(minutes) + QLatin1Char(':') + tail;
    return QString::number(hours) + QLatin1Char(':') + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
        + QLatin1Char(':') + tail;
}

LiveMeetingFrame::LiveMeetingFrame(ChatMessage row, NotepadBuilder notepad,
                                   std::function<void(qint64 count)> onUnreadSince, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _notepadBuilder(std::move(notepad)),
      _onUnreadSince(std::move(onUnreadSince))
{
    setObjectName(QStringLiteral("live_meeting_") + _row.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _column = column;
    auto* content = new QWidget(this);
    _stack = new QStackedLayout(content);
    _stack->setContentsMargins(0, 0, 0, 0);
    _chatHost = new QWidget(content);
    auto* chatColumn = new QVBoxLayout(_chatHost);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_chatHost);
    column->addWidget(content, 1);

    auto* dock = new QWidget(this);
    dock->setObjectName(QStringLiteral("live_meeting_dock"));
    dock->setAutoFillBackground(true);
    const auto paintDock = [dock] {
        // The chosen view's button is filled with the highest surface; in dark
        // mode the raised surface is that same colour, so the dock takes the one below.
        const AppTokens& tokens = currentTokens();
        QPalette dockPalette = dock->palette();
        dockPalette.setColor(QPalette::Window, tokens.isDark() ? tokens.color(ColorRole::Surface)
                                                               : tokens.color(ColorRole::RaisedSurface));
        dock->setPalette(dockPalette);
    };
    paintDock();
    connect(&ThemeController::instance(), &ThemeController::changed, dock, paintDock);
    auto* dockColumn = new QVBoxLayout(dock);
    dockColumn->setContentsMargins(kLiveMeetingDockPadX, kLiveMeetingDockPadY, kLiveMeetingDockPadX, kLiveMeetingDockPadY);
    dockColumn->setSpacing(8);
    auto* dockRow = new QHBoxLayout;
    dockRow->setContentsMargins(0, 0, 0, 0);
    dockRow->setSpacing(8);
    dockColumn->addLayout(dockRow);
    _dockRow = dockRow;
    _stopLine = new QHBoxLayout;
    _stopLine->setContentsMargins(0, 0, 0, 0);
    dockColumn->addLayout(_stopLine);
    _chatButton = new AppButton(QStringLiteral("Chat"), dock);
    _chatButton->setObjectName(QStringLiteral("live_meeting_chat"));
    _chatButton->setSize(AppButtonSize::sm);
    connect(_chatButton, &AppInteraction::tapped, this, &LiveMeetingFrame::showChat);
    dockRow->addWidget(_chatButton);
    _badge = new QLabel(dock);
    _badge->setObjectName(QStringLiteral("live_meeting_chat_badge"));
    _badge->setTextFormat(Qt::PlainText);
    _badge->setFont(AppleTypography::role(600, 11).toFont());
    liveMeetingInk(_badge, ColorRole::Accent);
    dockRow->addWidget(_badge);
    if (_notepadBuilder) {
        _notepadButton = new AppButton(QStringLiteral("Notepad"), dock);
        _notepadButton->setObjectName(QStringLiteral("live_meeting_notepad"));
        _notepadButton->setSize(AppButtonSize::sm);
        connect(_notepadButton, &AppInteraction::tapped, this, &LiveMeetingFrame::showNotepad);
        dockRow->addWidget(_notepadButton);
    }
    _transcriptButton = new AppButton(QStringLiteral("Transcript"), dock);
    _transcriptButton->setObjectName(QStringLiteral("live_meeting_transcript"));
    _transcriptButton->setSize(AppButtonSize::sm);
    _transcriptButton->setVisible(false);
    connect(_transcriptButton, &AppInteraction::tapped, this, &LiveMeetingFrame::toggleTranscript);
    dockRow->addWidget(_transcriptButton);
    dockRow->addStretch(1);
    _recording = new LiveRecordingStatus(dock);
    dockRow->addWidget(_recording);
    _stopButton = new AppButton(QStringLiteral("Stop recording for everyone"), dock);
    _stopButton->setObjectName(QStringLiteral("live_meeting_stop"));
    _stopButton->setSize(AppButtonSize::sm);
    _stopButton->setVisible(false);
    connect(_stopButton, &AppInteraction::tapped, this, &LiveMeetingFrame::stopForEveryone);
    dockRow->addWidget(_stopButton);
    column->addWidget(dock);
    _dock = dock;

    // A new frame opens on the meeting's notes when there are any to show.
    if (_notepadBuilder)
        showNotepad();
    else
        refreshDock();
}

LiveMeetingFrame::~LiveMeetingFrame() = default;

void LiveMeetingFrame::setChat(QWidget* chat)
{
    if (chat == _chat)
        return;
    takeChat();
    _chat = chat;
    if (!chat)
        return;
    chat->setParent(_chatHost);
    _chatHost->layout()->addWidget(chat);
    chat->show();
}

void LiveMeetingFrame::setHeader(QWidget* header)
{
    if (header == _header)
        return;
    if (QWidget* old = takeHeader())
        old->deleteLater();
    _header = header;
    if (!header)
        return;
    header->setParent(this);
    _column->insertWidget(0, header);
    header->show();
}

QWidget* LiveMeetingFrame::takeHeader()
{
    QWidget* header = _header.data();
    if (!header)
        return nullptr;
    _column->removeWidget(header);
    header->setParent(nullptr);
    _header.clear();
    return header;
}

void LiveMeetingFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeStop();
}

void LiveMeetingFrame::placeStop()
{
    const bool inRow = _dockRow->indexOf(_stopButton) >= 0;
    int wanted = _dockRow->sizeHint().width();
    if (!inRow && !_stopButton->isHidden())
        wanted += _dockRow->spacing() + _stopButton->sizeHint().width();
    const bool fits = wanted <= width() - 2 * kLiveMeetingDockPadX;
    if (fits == inRow)
        return;
    (inRow ? _dockRow : _stopLine)->removeWidget(_stopButton);
    (fits ? _dockRow : _stopLine)->addWidget(_stopButton);
    _stopButton->setFullWidth(!fits);
}

QWidget* LiveMeetingFrame::takeChat()
{
    QWidget* chat = _chat.data();
    if (!chat)
        return nullptr;
    _chatHost->layout()->removeWidget(chat);
    chat->setParent(nullptr);
    _chat.clear();
    return chat;
}

void LiveMeetingFrame::setMessages(QList<ChatMessage> messages, std::optional<QString> viewerId)
{
    _messages = std::move(messages);
    _viewerId = std::move(viewerId);
    // A frame that opened away from the chat counts what the room held then as seen.
    if (!_messagesKnown && _view != View::chat) {
        for (const ChatMessage& message : std::as_const(_messages))
            _seenIds.insert(message.id);
    }
    _messagesKnown = true;
    refreshDock();
}

void LiveMeetingFrame::setRow(const ChatMessage& row)
{
    _row = row;
    refreshDock();
}

void LiveMeetingFrame::showChat()
{
    if (_view == View::chat)
        return;
    const qint64 unread = liveChatUnread(_messages, _seenIds, _viewerId);
    leaveTranscript();
    _view = View::chat;
    _seenIds.clear();
    _stack->setCurrentWidget(_chatHost);
    refreshDock();
    if (unread > 0 && _onUnreadSince)
        _onUnreadSince(unread);
}

void LiveMeetingFrame::showNotepad()
{
    if (_view == View::notepad || !_notepadBuilder)
        return;
    if (!_notepad) {
        _notepad = _notepadBuilder(_row, _stack->parentWidget());
        if (!_notepad)
            return;
        _stack->addWidget(_notepad);
    }
    // What is in the room now counts as seen; what comes later is unread.
    if (_view == View::chat) {
        _seenIds.clear();
        for (const ChatMessage& message : std::as_const(_messages))
            _seenIds.insert(message.id);
    }
    leaveTranscript();
    _view = View::notepad;
    _stack->setCurrentWidget(_notepad);
    refreshDock();
}

void LiveMeetingFrame::setTranscript(TranscriptBuilder builder, std::function<bool(const ChatMessage& row)> offered)
{
    _transcriptBuilder = std::move(builder);
    _transcriptOffered = std::move(offered);
    refreshDock();
}

bool LiveMeetingFrame::offersTranscript() const
{
    return _transcriptBuilder && _transcriptOffered && _transcriptOffered(_row);
}

void LiveMeetingFrame::leaveTranscript()
{
    if (!_transcript)
        return;
    _stack->removeWidget(_transcript);
    _transcript->hide();
    _transcript->deleteLater();
    _transcript = nullptr;
}

void LiveMeetingFrame::toggleTranscript()
{
    if (_view == View::transcript) {
        if (_previousView == View::chat)
            showChat();
        else if (_notepadBuilder)
            showNotepad();
        else
            showChat();
        return;
    }
    if (!offersTranscript())
        return;
    QPointer<LiveMeetingFrame> self(this);
    QWidget* transcript = _transcriptBuilder(_row, [self] {
        if (self && self->_view == View::transcript)
            self->toggleTranscript();
    }, _stack->parentWidget());
    // Opened elsewhere (the transcript document from the chat): the frame stays as it is.
    if (!transcript)
        return;
    if (_view == View::chat) {
        _seenIds.clear();
        for (const ChatMessage& message : std::as_const(_messages))
            _seenIds.insert(message.id);
    }
    _previousView = _view;
    _transcript = transcript;
    _stack->addWidget(transcript);
    _view = View::transcript;
    _stack->setCurrentWidget(transcript);
    refreshDock();
}

qint64 LiveMeetingFrame::chatBadge() const
{
    return _view == View::chat ? 0 : liveChatUnread(_messages, _seenIds, _viewerId);
}

QString LiveMeetingFrame::recordingText() const
{
    return _recording->text();
}

void LiveMeetingFrame::setStopAction(StopForEveryone stop)
{
    _stop = std::move(stop);
    refreshDock();
}

bool LiveMeetingFrame::offersStop() const
{
    return _stop && callFactsOf(_row).recordingLive();
}

void LiveMeetingFrame::stopForEveryone()
{
    const std::optional<QString> sessionPk = callFactsOf(_row).sessionPk;
    if (_stopping || !_stop || !sessionPk)
        return;
    _stopping = true;
    refreshDock();
    QPointer<LiveMeetingFrame> self(this);
    spawn([](QPointer<LiveMeetingFrame> frame, StopForEveryone stop, QString session) -> QCoro::Task<void> {
        bool stopped = false;
        try {
            stopped = co_await stop(session);
        } catch (...) {
            // Told to the user below; the log keeps the why.
            logCaughtFailure(logCategory("meetings.capture"), "stopping a recording for everyone");
        }
        if (!frame)
            co_return;
        if (!stopped) {
            if (SnackBarHost* host = SnackBarHost::forWidget(frame))
                host->show(SnackBarRequest{QString::fromLatin1(kStopFailed), {}, {}, 4000});
        }
        frame->_stopping = false;
        frame->refreshDock();
    }(self, _stop, *sessionPk), "stop recording for everyone");
}

void LiveMeetingFrame::setKeyboardInset(int inset)
{
    _keyboardInset = std::max(0, inset);
    _dock->setVisible(_keyboardInset == 0);
}

bool LiveMeetingFrame::dockShown() const
{
    return _keyboardInset == 0 && !_dock->isHidden();
}

void LiveMeetingFrame::tick()
{
    // From the move into this room when the row was moved, else from its creation.
    _recording->setStart(callFactsOf(_row).recordingLive()
                             ? std::optional<Instant>(_row.movedAt.value_or(_row.createdAt))
                             : std::nullopt);
}

LiveRecordingStatus::LiveRecordingStatus(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("live_recording_status"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Small waves before the clock: the recording runs.
    _waves = new QLabel(QStringLiteral("\u2582\u2584\u2586"), this);
    _waves->setObjectName(QStringLiteral("live_meeting_recording_mark"));
    _waves->setFont(AppleTypography::role(500, 10).toFont());
    liveMeetingInk(_waves, ColorRole::Error);
    row->addWidget(_waves);
    _clock = new QLabel(this);
    _clock->setObjectName(QStringLiteral("live_meeting_recording"));
    _clock->setTextFormat(Qt::PlainText);
    QFont clockFont = AppleTypography::role(500, 13).toFont();
    _clock->setFont(clockFont);
    liveMeetingInk(_clock, ColorRole::TextSecondary);
    row->addWidget(_clock);
    setVisible(false);
    // The clock ticks only while it is seen; shown again, it catches up at once.
    new WhileShown(
        this,
        [this] {
            tick();
            QPointer<LiveRecordingStatus> self(this);
            _ticker = Scheduler::instance().periodic(1000, [self] {
                if (self)
                    self->tick();
            });
        },
        [this] { _ticker.cancel(); });
}

LiveRecordingStatus::~LiveRecordingStatus()
{
    _ticker.cancel();
}

void LiveRecordingStatus::setStart(std::optional<Instant> start)
{
    _start = start;
    tick();
}

QString LiveRecordingStatus::text() const
{
    if (!_start)
        return {};
    const qint64 seconds = std::max<qint64>(0, Clock::instance().now().microsSince(*_start) / 1000000);
    return QStringLiteral("Recording, ") + liveMeetingClock(seconds);
}

void LiveRecordingStatus::tick()
{
    const QString shown = text();
    setVisible(!shown.isEmpty());
    setAccessibleName(shown);
    _clock->setAccessibleName(shown);
    // The words are for assistive technology; the dock shows the clock.
    _clock->setText(shown.isEmpty() ? QString() : shown.mid(QStringLiteral("Recording, ").size()));
}

void LiveMeetingFrame::refreshDock()
{
    _chatButton->setVariant(_view == View::chat ? AppButtonVariant::secondary : AppButtonVariant::ghost);
    if (_notepadButton)
        _notepadButton->setVariant(_view == View::notepad ? AppButtonVariant::secondary : AppButtonVariant::ghost);
    _transcriptButton->setVisible(offersTranscript());
    _transcriptButton->setVariant(_view == View::transcript ? AppButtonVariant::secondary : AppButtonVariant::ghost);
    const qint64 badge = chatBadge();
    _badge->setVisible(badge > 0);
    _badge->setText(badge > 0 ? QString::number(badge) : QString());
    _stopButton->setVisible(offersStop());
    _stopButton->setInteractionEnabled(!_stopping);
    placeStop();
    tick();
}

} // namespace tolvik
