#pragma once

#include "providers/meetings/transcript_view_rules.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class CallSpeakersNotifier;
class StateContainer;
class WorkspacePeoplePicker;

// "Who is <label>?"
QString speakerPickerTitle(const QString& label);
// The speakers holder the args rename through: the live session's for a voice, else the call's.
CallSpeakersNotifier& speakersOf(StateContainer& state, const SpeakerPickerArgs& args);

// Who a transcript's voice is: the meeting's people (the backend's guess first), a search of the
// workspace's people, or a typed name. A pick renames the voice without waiting for the answer,
// offers to undo a learned transcript word, and calls `done`.
class SpeakerPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kResultsMaxHeight = 220;

    SpeakerPicker(StateContainer& state, SpeakerPickerArgs args, std::function<void()> done, bool showTitle,
                  QWidget* parent = nullptr);
    ~SpeakerPicker() override;

    void pick(const QString& name, const std::optional<QString>& userId);

    const SpeakerPickerArgs& args() const { return _args; }
    // The meeting people as listed now (the guessed one first).
    const SpeakerPickerPeople& listed() const { return _listed; }
    WorkspacePeoplePicker* peoplePicker() const { return _people; }
    QString noteText() const;

private:
    void render();

    StateContainer& _state;
    SpeakerPickerArgs _args;
    std::function<void()> _done;
    SpeakerPickerPeople _listed;
    QSet<QString> _excluded;
    QVBoxLayout* _meetingRows = nullptr;
    QVBoxLayout* _peopleSlot = nullptr;
    WorkspacePeoplePicker* _people = nullptr;
    QLabel* _note = nullptr;
    bool _autofocus = false;
};

// The picker in an adaptive panel (a 360 dialog, a sheet on narrow windows) titled
// "Who is <label>?" with "Cancel"; a pick or "Cancel" closes it.
void showSpeakerPicker(QWidget* context, StateContainer& state, SpeakerPickerArgs args);
// What a pill's tap opens: the sheet below 768 points, else the picker as a 320 wide menu below
// the pill, aligned to its start.
void openSpeakerPicker(QWidget* pill, StateContainer& state, SpeakerPickerArgs args, bool asSheet);

} // namespace tolvik
