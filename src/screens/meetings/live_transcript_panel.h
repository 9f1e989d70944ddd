#pragma once

#include "providers/chat/rooms/room_side_items.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tolvik {

class AppButton;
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

// A call's live transcript as a side panel of its room: "Transcript" with the way back to the
// notepad it replaced and a close button over the lines the session's live transcript holds,
// named by its live speakers. Nothing below the header for a room guest or a call without a
// session. Reads the transcript once when shown and on each of the session's update events.
class LiveTranscriptPanel : public QWidget
{
    Q_OBJECT

public:
    LiveTranscriptPanel(StateContainer& state, LiveTranscriptEntry entry, std::function<void()> onClose,
                        std::function<void()> onBack, QWidget* parent = nullptr);
    ~LiveTranscriptPanel() override;

    LiveTranscriptView* view() const { return _feed ? _feed->view() : nullptr; }
    // Whether this viewer may follow the call's live transcript.
    bool followsTranscript() const { return _feed && _feed->followsTranscript(); }

private:
    LiveTranscriptEntry _entry;
    LiveTranscriptFeed* _feed = nullptr;
};

// Fills the room side slot's live transcript view with the panel.
void installLiveTranscriptPanel(StateContainer& state);

} // namespace tolvik
