#pragma once

#include "providers/chat/rooms/room_side_items.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class AppButton;
class LiveTranscriptView;
class StateContainer;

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

    LiveTranscriptView* view() const { return _view; }
    // Whether this viewer may follow the call's live transcript.
    bool followsTranscript() const { return _follows; }

private:
    void render();

    StateContainer& _state;
    LiveTranscriptEntry _entry;
    QString _sessionPk;
    bool _follows = false;
    LiveTranscriptView* _view = nullptr;
};

// Fills the room side slot's live transcript view with the panel.
void installLiveTranscriptPanel(StateContainer& state);

} // namespace tolvik
