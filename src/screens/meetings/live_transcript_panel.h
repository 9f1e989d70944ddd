#pragma once

#include "providers/chat/rooms/room_side_items.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

#include <functional>

namespace tolvik {

class AppButton;
class CallTranscriptView;
class LiveTranscriptView;
class StateContainer;

// The lines of a session's live transcript, named by its live speakers, followed while shown:
// read once and on each of the session's update events. Nothing for a guest of `roomId`.
class LiveTranscriptFeed : public QWidget
{
    Q_OBJECT

public:
    // `live` tells whether the recording still runs (the view follows its end).
    // `people`: the call's caller, joined and invited people, offered first when a voice is named.
    LiveTranscriptFeed(StateContainer& state, QString sessionPk, QString roomId, std::function<bool()> live,
                       QStringList people = {}, QWidget* parent = nullptr);
    ~LiveTranscriptFeed() override;

    LiveTranscriptView* view() const { return _view; }
    bool followsTranscript() const { return _view != nullptr; }

private:
    void render();
    void openPicker(const QString& voice, const QString& label, bool asSheet, QWidget* anchor);

    StateContainer& _state;
    QString _sessionPk;
    QString _roomId;
    QStringList _people;
    std::function<bool()> _live;
    LiveTranscriptView* _view = nullptr;
};

// A call's transcript as a side panel of its room, for the newest copy of its message:
// "Transcript" (with the meeting's title), the way back to the notepad it replaced or the
// transcript mark, the transcript document's link and a close button over the finished transcript
// by speakers, else the session's live lines while captions are on. A transcript document without
// speakers shows as the chat's document panel. Nothing below the header for a room guest.
class LiveTranscriptPanel : public QWidget
{
    Q_OBJECT

public:
    LiveTranscriptPanel(StateContainer& state, LiveTranscriptEntry entry, std::function<void()> onClose,
                        std::function<void()> onBack, QWidget* parent = nullptr);
    ~LiveTranscriptPanel() override;

    LiveTranscriptView* view() const { return _feed ? _feed->view() : nullptr; }
    CallTranscriptView* callView() const;
    // Whether this viewer may follow the call's live transcript.
    bool followsTranscript() const { return _feed && _feed->followsTranscript(); }
    // "document", "speakers", "live" or "none".
    const QString& showing() const { return _showing; }
    QString title() const;

private:
    void render();
    void showBody(const QString& what, QWidget* body, bool withHeader);

    StateContainer& _state;
    LiveTranscriptEntry _entry;
    std::function<void()> _onClose;
    std::function<void()> _onBack;
    QString _showing;
    QString _shownKey;
    QWidget* _header = nullptr;
    QLabel* _title = nullptr;
    AppButton* _openDocument = nullptr;
    QVBoxLayout* _body = nullptr;
    QPointer<QWidget> _current;
    QPointer<LiveTranscriptFeed> _feed;
    QPointer<CallTranscriptView> _callView;
};

// Fills the room side slot's live transcript view with the panel.
void installLiveTranscriptPanel(StateContainer& state);

} // namespace tolvik
