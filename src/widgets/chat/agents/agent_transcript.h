#pragma once

#include "models/agent_turns/agent_running_tasks.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "widgets/chat/agents/thread_room_watch.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppSpinner;
class GlyphLabel;
class Pressable;

// Where a transcript reads what it shows besides its steps: how prose is drawn (plain text when
// none), the reply's room and whether the reply is still being generated, the room's messages (the
// delegations' anchors) and how a delegation's thread is followed and opened.
struct AgentTranscriptContext
{
    std::function<QWidget*(const QString& text)> prose;
    std::optional<QString> roomId;
    bool live = false;
    std::function<QList<ChatMessage>()> roomMessages;
    ThreadRoomWatch watchThreadRoom;
    std::function<void(const ChatRoom& room)> openThread;
};

// The 12-point chevron of a foldable row, or an empty 12-point space when not shown.
class TranscriptStepChevron : public QWidget
{
    Q_OBJECT

public:
    TranscriptStepChevron(bool open, bool shown, QWidget* parent = nullptr);
    void setOpen(bool open);
    bool isOpen() const { return _open; }
    bool isShown() const { return _shown; }
    // The glyph drawn; 0 when not shown.
    char32_t glyph() const;

private:
    bool _open;
    bool _shown;
    GlyphLabel* _glyph = nullptr;
};

// A delegation step: its label and the live status word; opens the delegated thread once its room
// is known.
class TranscriptDelegationRow : public QWidget
{
    Q_OBJECT

public:
    TranscriptDelegationRow(const AgentStep& step, const QString& label, const AgentTranscriptContext& context,
                            QWidget* parent = nullptr);
    // Re-reads the anchor among the room's messages.
    void setRoomMessages(const QList<ChatMessage>& messages);
    void setThreadRoom(const std::optional<ChatRoom>& room);
    QString label() const;
    // "Working", "Done", "Failed", "Stopped", "Timed out", another status as it is; empty for none.
    QString statusText() const;
    bool isClickable() const;
    Pressable* line() const { return _line; }

private:
    AgentStep _step;
    bool _readsAnchor;
    std::function<void(const ChatRoom&)> _openThread;
    std::optional<ChatRoom> _room;
    Pressable* _line;
    QLabel* _label;
    QLabel* _status;
};

// One step that is not a delegation: chevron, spinner or error mark, label and summary; a step
// with detail unfolds it on a tap, an error shows up to four lines of it at once.
class TranscriptStepRow : public QWidget
{
    Q_OBJECT

public:
    TranscriptStepRow(const AgentStep& step, bool live, bool expanded = false, QWidget* parent = nullptr);
    bool isError() const { return _error; }
    bool hasDetail() const { return _hasDetail; }
    bool isExpanded() const { return _expanded; }
    void toggle();
    QString label() const;
    bool spinnerShown() const { return _spinner != nullptr; }
    Pressable* line() const { return _line; }
    QWidget* detail() const { return _detail; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    AgentStep _step;
    bool _error;
    bool _hasDetail;
    bool _expanded;
    Pressable* _line;
    TranscriptStepChevron* _chevron;
    AppSpinner* _spinner = nullptr;
    QLabel* _label;
    QWidget* _detail = nullptr;
};

// A run of consecutive steps: with more than one, a "Ran N steps" header that folds the rows; a
// live run working when first shown opens by itself.
class TranscriptStepRun : public QWidget
{
    Q_OBJECT

public:
    TranscriptStepRun(const QList<AgentStep>& steps, const AgentTranscriptContext& context,
                      std::optional<bool> open = std::nullopt, QWidget* parent = nullptr);
    bool isOpen() const { return _open; }
    void setOpen(bool open);
    // Whether the run is live and any of its steps still runs among these messages.
    bool anyRunning(const QList<ChatMessage>& messages) const;
    bool spinnerShown() const;
    // Whether its delegations read the room's messages.
    bool readsAnchors() const { return _readsAnchors; }
    void setRoomMessages(const QList<ChatMessage>& messages);
    // "Ran N steps"; empty for a run of one.
    QString headerText() const;
    Pressable* header() const { return _header; }
    QList<TranscriptStepRow*> stepRows() const;
    QList<TranscriptDelegationRow*> delegationRows() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    QList<AgentStep> _steps;
    AgentTranscriptContext _context;
    bool _readsAnchors;
    bool _open;
    Pressable* _header = nullptr;
    TranscriptStepChevron* _chevron = nullptr;
    AppSpinner* _spinner = nullptr;
    QLabel* _headerLabel = nullptr;
    QWidget* _rows;
};

// An agent reply's text interleaved with its steps: the text cut where the agent's text steps
// sit, each run of other steps between the pieces as a `TranscriptStepRun`.
class AgentTranscript : public QWidget
{
    Q_OBJECT

public:
    AgentTranscript(const QList<AgentStep>& steps, const QString& text, AgentTranscriptContext context = {},
                    QWidget* parent = nullptr);

    // New steps or text of the same reply: runs keep their open state by position.
    void setSteps(const QList<AgentStep>& steps, const QString& text);
    // Re-reads the room's messages: spinners and delegation statuses follow them.
    void refreshMessages();
    const QList<TranscriptItem>& items() const { return _items; }
    QList<TranscriptStepRun*> runs() const;
    // The prose pieces' text as drawn, in order, for a screen reader.
    QString proseText() const;

private:
    void rebuild();

    AgentTranscriptContext _context;
    QList<TranscriptItem> _items;
    QVBoxLayout* _column;
    QList<QPointer<QWidget>> _built;
    QList<bool> _openByRun; // by run position, kept across rebuilds
};

} // namespace tolvik
