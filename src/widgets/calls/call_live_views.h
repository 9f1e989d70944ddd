#pragma once

#include "models/calls/call_reads.h"
#include "models/meeting_capture/capture_answers.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvik {

class GhostIconButton;

// "Paused by " and who when paused, "Listening unavailable", nothing when off, else
// "Wendo is listening".
QString callListeningLabel(const LiveListeningState& listening, const QString& whoPaused);
// Who paused as the chip names them: "you" for the signed-in user, the cached name of another,
// "someone" when nobody is named or the name is not known.
QString callPausedByName(const std::optional<QString>& pausedBy, const std::optional<QString>& selfId,
                         const std::optional<QString>& cachedName);
// The captions strip shows only when captions may be shown and the assistant listens.
bool callCaptionsStripShown(bool captionsShown, const LiveListeningState& listening);

// The last four caption lines on the elevated surface, each starting with its speaker's name
// when the speaker changed; a live region "Live captions".
class CallCaptionsStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 4;
    static constexpr int kMaxWidth = 1344;

    explicit CallCaptionsStrip(QWidget* parent = nullptr);
    void setLines(QList<CallCaption> lines);
    // The shown lines as plain text, the speaker and two spaces before a new speaker's line.
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    QList<CallCaption> _lines;
    QVBoxLayout* _column;
    QList<QLabel*> _labels;
};

// What the listening chips show.
struct CallLiveChipsInputs
{
    LiveListeningState listening;
    QString whoPaused = QStringLiteral("someone");
    // A pause or resume is in flight.
    bool toggling = false;
    std::optional<QString> failure;
    bool captionsAvailable = false;
    // The "calls.captions" preference.
    bool captionsShown = true;

    bool operator==(const CallLiveChipsInputs&) const = default;
};

// The listening chip (a pill with its pause or resume button) and, while the assistant listens
// and captions exist, the show/hide captions button. Nothing at all while listening is off.
class CallLiveChips : public QWidget
{
    Q_OBJECT

public:
    explicit CallLiveChips(QWidget* parent = nullptr);
    void setInputs(CallLiveChipsInputs inputs);
    const CallLiveChipsInputs& inputs() const { return _inputs; }

    QString chipText() const;
    bool chipShown() const;
    bool chipFailed() const { return _inputs.failure.has_value(); }
    GhostIconButton* listeningButton() const { return _listeningButton; }
    GhostIconButton* captionsButton() const { return _captionsButton; }
    bool captionsButtonShown() const;

Q_SIGNALS:
    // Pause when listening, resume when paused (`paused` is the state the button was pressed in).
    void listeningToggleRequested(bool paused);
    void captionsToggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    CallLiveChipsInputs _inputs;
    QWidget* _chip;
    QWidget* _dot;
    QLabel* _text;
    GhostIconButton* _listeningButton;
    GhostIconButton* _captionsButton;
};

} // namespace tolvik
