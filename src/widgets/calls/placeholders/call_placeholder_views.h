#pragma once

#include "widgets/calls/call_controls.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QSizeF>
#include <QString>
#include <QWidget>

class QResizeEvent;
class QVBoxLayout;

namespace tolvik {

// A 40-point pill with a 16-point glyph and a 14-point label in a call control tone's colours.
class CallPillButton : public AppInteraction
{
public:
    CallPillButton(char32_t glyph, QString label, CallControlTone tone, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    CallControlTone tone() const { return _tone; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QFont labelFont() const;

    char32_t _glyph;
    QString _label;
    CallControlTone _tone;
};

// The quiet centred stage of a call before tiles show or after an outgoing call failed: items
// stacked 20 points apart at their natural height, sized from the area, rebuilt when the inputs
// or the sizes they take change.
class CallPlaceholderView : public QWidget
{
public:
    static constexpr int kSpacing = 20;

    // The portrait's diameter: 0.24 of the area's shortest side, at most 96.
    static double portraitDiameter(QSizeF area);
    // The ringing avatar's base: 0.4 of the shortest side, at most 190; the avatar is 0.88 of it.
    static double rippleBase(QSizeF area);
    // What the view shows now.
    QWidget* column() const { return _column; }

protected:
    explicit CallPlaceholderView(QWidget* parent);
    void rebuild();
    virtual void build(QVBoxLayout* column, QSizeF area) = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* _outer;
    QWidget* _column = nullptr;
    QSizeF _builtFor;
};

struct CallPreJoinInputs
{
    QString status;
    QString sessionId;
    bool busy = false;
    bool joined = false;
    bool attempted = false;
};

// The call's media not started yet: a spinner while busy, the status, "Session ID: ..." and,
// unless busy or joined, "Start Call" ("Retry" after an attempt).
class CallPreJoinView : public CallPlaceholderView
{
    Q_OBJECT

public:
    explicit CallPreJoinView(QWidget* parent = nullptr);
    void setInputs(CallPreJoinInputs inputs);
    CallPillButton* startButton() const { return _start; }

Q_SIGNALS:
    void startRequested();

protected:
    void build(QVBoxLayout* column, QSizeF area) override;

private:
    CallPreJoinInputs _inputs;
    CallPillButton* _start = nullptr;
};

struct CallOutgoingInputs
{
    QString calleeName;
    QString calleeId;
    QString avatarUrl;
    QString status;
    bool slow = false;
};

// An outgoing call ringing: the callee's ringing avatar, the name, a pulsing status and, when slow,
// a note that hanging up cancels.
class CallOutgoingView : public CallPlaceholderView
{
public:
    static QString slowText()
    {
        return QStringLiteral("This is taking longer than usual. Still trying - you can hang up to cancel.");
    }

    explicit CallOutgoingView(QWidget* parent = nullptr);
    void setInputs(CallOutgoingInputs inputs);
    QStringList texts() const;

protected:
    void build(QVBoxLayout* column, QSizeF area) override;

private:
    CallOutgoingInputs _inputs;
};

struct CallWaitingInputs
{
    QString name;
    QString id;
    QString avatarUrl;
};

// In the call alone: the person's portrait and "Waiting for others to join...", no name.
class CallWaitingView : public CallPlaceholderView
{
public:
    explicit CallWaitingView(QWidget* parent = nullptr);
    void setInputs(CallWaitingInputs inputs);

protected:
    void build(QVBoxLayout* column, QSizeF area) override;

private:
    CallWaitingInputs _inputs;
};

// An outgoing call that ended unanswered, as the page words it.
struct CallOutcomeShown
{
    QString headline;
    QString name;
    QString id;
    QString avatarUrl;
    // The page offers recording a voice message (after no answer).
    bool canRecordVoice = false;
    bool recording = false;
};

// The callee, the name line, the headline and "Call again" with, when offered, "Record voice
// message" ("Stop & send" while recording) beside it.
class CallOutcomeView : public CallPlaceholderView
{
    Q_OBJECT

public:
    explicit CallOutcomeView(QWidget* parent = nullptr);
    void setInputs(CallOutcomeShown shown);
    QList<CallPillButton*> buttons() const { return _buttons; }
    QStringList texts() const;

Q_SIGNALS:
    void callAgainRequested();
    void recordVoiceRequested();

protected:
    void build(QVBoxLayout* column, QSizeF area) override;

private:
    CallOutcomeShown _shown;
    QList<CallPillButton*> _buttons;
};

} // namespace tolvik
