#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/time/clock.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;

// Messages that arrived while the chat was out of view: not among `seenIds`,
// not the viewer's own and not deleted.
qint64 liveChatUnread(const QList<ChatMessage>& messages, const QSet<QString>& seenIds,
                      const std::optional<QString>& viewerId);
// "m:ss" under an hour, "h:mm:ss" from an hour on.
QString liveMeetingClock(qint64 seconds);

// How long a recording has run, ticking each second while shown: small waves and the clock in
// tabular figures, told as "Recording, " and the clock.
class LiveRecordingStatus : public QWidget
{
    Q_OBJECT

public:
    explicit LiveRecordingStatus(QWidget* parent = nullptr);
    ~LiveRecordingStatus() override;

    // None: nothing runs, nothing shows.
    void setStart(std::optional<Instant> start);
    // "Recording, " + the clock, or empty.
    QString text() const;
    QLabel* clockLabel() const { return _clock; }

private:
    void tick();

    std::optional<Instant> _start;
    QLabel* _waves = nullptr;
    QLabel* _clock = nullptr;
    TimerHandle _ticker;
};

// The page around a room while one of its meetings is recorded on this
// computer, on narrow windows: the chat or the meeting's notepad, switched
// from a dock at the bottom that also shows how long the recording has run.
// Coming back to the chat hands the count of messages that arrived meanwhile
// to `onUnreadSince`, so the room can mark them and jump to the first.
class LiveMeetingFrame : public QWidget
{
    Q_OBJECT

public:
    enum class View { chat, notepad, transcript };
    // Builds the notepad of the recording row; empty: the frame offers only the chat.
    using NotepadBuilder = std::function<QWidget*(const ChatMessage& row, QWidget* parent)>;
    // Builds the transcript of the recording row, closed through `onClose`; nullptr when it opened
    // elsewhere instead (the frame stays).
    using TranscriptBuilder
        = std::function<QWidget*(const ChatMessage& row, std::function<void()> onClose, QWidget* parent)>;

    LiveMeetingFrame(ChatMessage row, NotepadBuilder notepad, std::function<void(qint64 count)> onUnreadSince,
                     QWidget* parent = nullptr);
    ~LiveMeetingFrame() override;

    // The chat shown in the chat view; the frame takes it over until `takeChat`.
    void setChat(QWidget* chat);
    // Hands the chat back without a parent; none when the frame holds none.
    QWidget* takeChat();
    // The room's header, kept above every view (the notepad and the transcript have none of
    // their own) until `takeHeader` hands it back without a parent.
    void setHeader(QWidget* header);
    QWidget* takeHeader();

    // The room's messages as they are now (the unread count reads them); the
    // owner hands them over at once after making the frame.
    void setMessages(QList<ChatMessage> messages, std::optional<QString> viewerId);
    void setRow(const ChatMessage& row);
    const ChatMessage& row() const { return _row; }

    View view() const { return _view; }
    bool offersNotepad() const { return static_cast<bool>(_notepadBuilder); }
    void showChat();
    void showNotepad();
    // The transcript view, offered while `offered` holds for the row.
    void setTranscript(TranscriptBuilder builder, std::function<bool(const ChatMessage& row)> offered);
    bool offersTranscript() const;
    // In the transcript: back to the view before it; else to the transcript.
    void toggleTranscript();
    QWidget* transcriptView() const { return _transcript; }

    // What the chat button's badge counts while another view is shown; 0 in the chat view.
    qint64 chatBadge() const;
    // "Recording, " + the running time, or empty once the recording stopped.
    QString recordingText() const;

    // Stops the recording of a session for everyone; false when the backend refused.
    using StopForEveryone = std::function<QCoro::Task<bool>(QString sessionPk)>;
    static constexpr const char* kStopFailed = "Couldn't stop the recording. Try again.";
    // Offers "Stop recording for everyone" while the recording runs; empty: not offered.
    void setStopAction(StopForEveryone stop);
    // One stop at a time: a press while one is sent does nothing.
    void stopForEveryone();
    bool isStopping() const { return _stopping; }
    bool offersStop() const;
    // The on-screen keyboard's height; the dock hides while it shows.
    void setKeyboardInset(int inset);
    bool dockShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshDock();
    // "Stop recording for everyone" goes to a line of its own where the dock's line is too narrow.
    void placeStop();
    void tick();
    void leaveTranscript();

    ChatMessage _row;
    NotepadBuilder _notepadBuilder;
    std::function<void(qint64)> _onUnreadSince;
    QList<ChatMessage> _messages;
    std::optional<QString> _viewerId;
    QSet<QString> _seenIds;
    bool _messagesKnown = false;
    View _view = View::chat;
    View _previousView = View::notepad;
    TranscriptBuilder _transcriptBuilder;
    std::function<bool(const ChatMessage&)> _transcriptOffered;
    QPointer<QWidget> _transcript;
    AppButton* _transcriptButton = nullptr;

    QStackedLayout* _stack = nullptr;
    QWidget* _chatHost = nullptr;
    QPointer<QWidget> _chat;
    QPointer<QWidget> _notepad;
    AppButton* _chatButton = nullptr;
    AppButton* _notepadButton = nullptr;
    QLabel* _badge = nullptr;
    LiveRecordingStatus* _recording = nullptr;
    QWidget* _dock = nullptr;
    QHBoxLayout* _dockRow = nullptr;
    QHBoxLayout* _stopLine = nullptr;
    AppButton* _stopButton = nullptr;
    QPointer<QWidget> _header;
    QVBoxLayout* _column = nullptr;
    StopForEveryone _stop;
    bool _stopping = false;
    int _keyboardInset = 0;
};

} // namespace tolvik
