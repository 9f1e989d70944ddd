#pragma once

#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/documents/document.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppTabs;
class LiveTranscriptPanel;
class StateContainer;

enum class NotepadSide { notes, enhanced };

// "Notes" and "Enhanced".
QString notepadSideLabel(NotepadSide side);

// A meeting's notes document in the bare editor (no toolbar, no linked work), or what stands for
// it: no document yet, loading, a read that failed ("Try again"), none for this user.
class LiveMeetingNotes : public QWidget
{
    Q_OBJECT

public:
    LiveMeetingNotes(StateContainer& state, std::optional<QString> documentId, std::optional<QString> hint,
                     QWidget* parent = nullptr);
    ~LiveMeetingNotes() override;

    const std::optional<QString>& documentId() const { return _documentId; }
    // "empty", "loading", "failed", "missing" or "loaded".
    const QString& showing() const { return _showing; }
    void reload();

private:
    void showState(const QString& what, QWidget* view);

    StateContainer& _state;
    std::optional<QString> _documentId;
    std::optional<QString> _hint;
    QString _showing;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _current;
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

// A meeting's notepad: the notes, and once the assistant wrote them the enhanced notes, which
// come forward when they first arrive until the user picks a tab. A bar over them holds "Notes"
// (or the two tabs) and the "Transcript" link when there is a transcript to open.
class MeetingNotepad : public QWidget
{
    Q_OBJECT

public:
    // `onTranscript`: the transcript action; none opens a transcript document from the chat.
    MeetingNotepad(StateContainer& state, CallFacts facts, std::function<void()> onTranscript,
                   QWidget* parent = nullptr);
    ~MeetingNotepad() override;

    // A newer copy of the call's facts: a known enhanced document stays when the copy lacks it.
    void setFacts(CallFacts facts, std::function<void()> onTranscript);

    NotepadSide side() const;
    const std::optional<QString>& enhancedId() const { return _enhancedId; }
    bool showsTabs() const;
    bool showsBar() const;
    // The "Transcript" link, when there is a transcript action.
    AppButton* transcriptLink() const { return _transcript; }
    AppTabs* tabs() const { return _tabs; }
    LiveMeetingNotes* notes() const { return _notes; }
    void choose(NotepadSide side);

private:
    void render();
    std::function<void()> transcriptAction();

    StateContainer& _state;
    CallFacts _facts;
    std::function<void()> _onTranscript;
    std::optional<NotepadSide> _chosenSide;
    std::optional<QString> _enhancedId;
    QWidget* _bar = nullptr;
    QLabel* _notesLabel = nullptr;
    AppTabs* _tabs = nullptr;
    AppButton* _transcript = nullptr;
    QVBoxLayout* _body = nullptr;
    LiveMeetingNotes* _notes = nullptr;
    std::optional<NotepadSide> _notesSide;
};

// A meeting's notepad as a side panel of its room: "Notepad" (with the meeting's title) and a
// close button over the notepad; its transcript link shows the transcript in the panel, with the
// way back, unless `onTranscript` shows it elsewhere.
class MeetingNotepadPanel : public QWidget
{
    Q_OBJECT

public:
    MeetingNotepadPanel(StateContainer& state, ChatMessage row, std::function<void()> onClose,
                        std::function<void()> onTranscript = {}, QWidget* parent = nullptr);
    ~MeetingNotepadPanel() override;

    bool showsTranscript() const { return _showTranscript; }
    MeetingNotepad* notepad() const { return _notepad; }
    LiveTranscriptPanel* transcript() const;
    QString title() const;

private:
    void render();

    StateContainer& _state;
    ChatMessage _row;
    std::function<void()> _onClose;
    std::function<void()> _onTranscript;
    bool _showTranscript = false;
    QStackedLayout* _stack = nullptr;
    QWidget* _notepadPage = nullptr;
    QLabel* _title = nullptr;
    MeetingNotepad* _notepad = nullptr;
    QPointer<LiveTranscriptPanel> _transcriptPanel;
};

// "Notepad", or "Notepad · " and the meeting's title.
QString meetingNotepadTitle(const CallFacts& facts);
// What a live meeting's frame shows as its transcript: the finished transcript by speakers, the
// transcript document, or the live lines; nullptr when none is offered or the document opened
// from the chat instead.
QWidget* meetingFrameTranscript(StateContainer& state, const ChatMessage& row, std::function<void()> onClose,
                                QWidget* context);
// The call's transcript as a page over the window (the notification tray's way to a call whose
// voices need names); its close pops it.
void pushCallTranscript(QWidget* context, StateContainer& state, const ChatMessage& call);
// The notepad of a call as a page over the context's page stack; its close pops it.
void pushMeetingNotepad(QWidget* context, StateContainer& state, const ChatMessage& call);
// Fills the room side slot's notepad views (the panel, and the frame's notepad and transcript).
void installMeetingNotepadPanel(StateContainer& state);

} // namespace tolvik
