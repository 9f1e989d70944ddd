#pragma once

#include "models/calls/transcript_speakers.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppEmptyState;
class CopyButton;
class SpeakerRenameFailures;
class StateContainer;
class TranscriptLineRow;
class TranscriptRowList;

// A finished call's transcript, one row per speaker turn with its pill: "Copy", the room's
// suggested people, how many voices are still unnamed and the renames that failed above the
// turns; the state of a transcript without turns otherwise. Read afresh when opened.
class CallTranscriptView : public QWidget
{
    Q_OBJECT

public:
    CallTranscriptView(StateContainer& state, CallSpeakersSource source, std::optional<QString> teamId,
                       std::optional<QString> roomId, QWidget* parent = nullptr);
    ~CallTranscriptView() override;

    const CallSpeakersSource& source() const { return _source; }
    TranscriptRowList* list() const { return _list; }
    TranscriptLineRow* rowAt(int index) const;
    CopyButton* copyButton() const { return _copy; }
    QString copyText() const;
    // The unnamed-voices banner, shown or not.
    QLabel* banner() const { return _banner; }
    SpeakerRenameFailures* failures() const { return _failures; }
    AppEmptyState* emptyState() const { return _empty; }
    bool showsSpinner() const { return _spinner != nullptr; }

private:
    void render();
    void showBody(bool withTurns);
    void openPicker(const QString& label, bool asSheet, QWidget* anchor);

    StateContainer& _state;
    CallSpeakersSource _source;
    std::optional<QString> _teamId;
    std::optional<QString> _roomId;
    QWidget* _lead = nullptr;
    CopyButton* _copy = nullptr;
    QLabel* _banner = nullptr;
    SpeakerRenameFailures* _failures = nullptr;
    TranscriptRowList* _list = nullptr;
    QWidget* _bodyHolder = nullptr;
    QWidget* _spinner = nullptr;
    AppEmptyState* _empty = nullptr;
    int _bodyShown = -1; // which empty body is up: none yet
};

} // namespace tolvik
