#pragma once

#include "models/agent_turns/agent_running_tasks.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/time/clock.h"
#include "widgets/chat/agents/thread_room_watch.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AgentChecklist;
class AgentTranscript;
class AppButton;
class Pressable;
class WhileShown;

// The sub-agent phrase, the progress detail and the activity as the footer's
// candidates, longest first; the last one is what is shown when none fits.
QStringList agentFooterCandidates(const QString& activity, int runningCount, const std::optional<QString>& detail);
// The first candidate whose width fits; the last when none does.
QString agentFittedFooter(const QStringList& candidates, const std::function<double(const QString&)>& measure,
                          double available);

// What a reply shows while its agent works: the steps so far, the to-do
// checklist, one line of what it is doing now with the running sub-agents and
// the turn's progress, and on request the list of those sub-agents. A reply
// silent for 300 s turns into the note that the agent stopped responding,
// with "Stop" for the user who asked; one stop request at a time.
class AgentGeneratingBlock : public QWidget
{
    Q_OBJECT

public:
    // Resolves when the backend answered; throws when the stop failed.
    using StopAction = std::function<QCoro::Task<bool>()>;
    using SegmentBuilder = std::function<QWidget*(const QString& segment)>;

    struct Inputs
    {
        QString senderName;
        ChatMessage message;
        QString activity;
        StopAction onStop;
        bool stalled = false;
        SegmentBuilder segmentBuilder; // none: no steps (the stalled status line)
        // The room's messages, read on each build (the running sub-agents).
        std::function<QList<ChatMessage>()> roomMessages;
        // The running sub-agents' threads: how their rooms are followed, and their opener.
        ThreadRoomWatch watchThreadRoom;
        std::function<void(const ChatRoom& room)> openThread;
    };

    explicit AgentGeneratingBlock(Inputs inputs, QWidget* parent = nullptr);
    ~AgentGeneratingBlock() override;

    // New inputs for the same reply; the staleness check restarts only when
    // the stalled flag or the reply's times or status changed.
    void setInputs(Inputs inputs);

    bool stalled() const { return _stale; }
    bool isTicking() const { return _ticker.isActive(); }
    bool tasksShown() const { return _showTasks; }
    AppButton* stopButton() const { return _stopButton; }
    Pressable* runningTasksToggle() const { return _tasksToggle; }
    // The stalled note, or the footer line as shown.
    QString text() const;
    QString stopError() const;
    void stop();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool staleNow() const;
    void scheduleTicks();
    void rebuild();
    void fitFooter();
    [[nodiscard]] QCoro::Task<void> runStop();

    Inputs _in;
    bool _stale = false;
    TimerHandle _ticker;
    WhileShown* _ticking = nullptr;
    bool _stopping = false;
    std::optional<QString> _stopError;
    bool _showTasks = false;

    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    AgentChecklist* _checklist = nullptr; // kept across rebuilds: it holds the open choice
    AgentTranscript* _transcript = nullptr; // kept across rebuilds: it holds the open runs
    AppButton* _stopButton = nullptr;
    QLabel* _note = nullptr;
    QLabel* _footer = nullptr;
    Pressable* _tasksToggle = nullptr;
    QStringList _footerCandidates;
};

} // namespace tolvik
