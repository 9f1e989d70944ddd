#pragma once

#include "models/calls/incoming_call_texts.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QResizeEvent;
class QVBoxLayout;

namespace tolvik {

class CallControlButton;
class PersonAvatar;
class PersonName;

// A round call button with its label under it: a filled circle with a glyph (turned for the
// end-call icon), a pointer cursor and a soft glow of its colour.
class CallRoundButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Tone { accept, decline };

    CallRoundButton(const QString& label, char32_t glyph, Tone tone, int diameter, QWidget* parent = nullptr);
    void setGlyph(char32_t glyph, double degrees = 0);
    // The label's colour; none: the theme's text colour.
    void setLabelColor(std::optional<QColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    double _degrees = 0;
    std::optional<QColor> _labelColor;
    Tone _tone;
    int _diameter;
};

// What the ring card shows; every text but its fixed words comes from its user.
struct IncomingCardInputs
{
    QString callerName;
    QString callerId;
    std::optional<QString> avatarUrl;
    // The group or workspace the call comes from; none for a direct call.
    std::optional<QString> fromText;
    // A marker on the avatar (a call from a group).
    bool groupMarker = false;
    // The last line: what the ring is doing ("Connecting..." while an answer is in flight).
    QString status;
    // Accept shows only while there is an answer to give.
    bool withAccept = true;

    bool operator==(const IncomingCardInputs&) const = default;
};

// The compact ring pinned to the top of the window, on the menu surface: the caller's avatar
// (with the group marker), live name, "from <group>" and the status, then Decline and, when
// given, Accept as 44-point circles. One accessibility container, "Incoming call from <name>".
class IncomingCallCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 384;
    static constexpr int kTopMargin = 16;
    static constexpr int kSideMargin = 12;
    static constexpr int kButtonSize = 44;
    static constexpr int kMarkerSize = 20;

    explicit IncomingCallCard(QWidget* parent = nullptr);
    void setInputs(IncomingCardInputs inputs);
    const IncomingCardInputs& inputs() const { return _inputs; }
    // Where a card `height` high sits in `area` (the window's safe area): top centre, 16 points
    // from the top and 12 from the sides, at most 384 wide.
    static QRect placement(const QRect& area, int height);

    QString statusText() const { return _inputs.status; }
    // "from <group>", or empty for a direct call.
    QString fromText() const;
    bool fromShown() const;
    bool acceptShown() const;
    bool markerShown() const;
    CallControlButton* declineButton() const { return _decline; }
    CallControlButton* acceptButton() const { return _accept; }
    PersonName* nameLine() const { return _name; }

Q_SIGNALS:
    void acceptRequested();
    void declineRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildName();
    void placeMarker();

    IncomingCardInputs _inputs;
    QWidget* _content;
    PersonAvatar* _avatar;
    QVBoxLayout* _lines;
    PersonName* _name = nullptr;
    QLabel* _from;
    QLabel* _status;
    CallControlButton* _decline;
    QWidget* _acceptGap;
    CallControlButton* _accept;
    QWidget* _marker;
};

// The ring's full screen: the caller, the call's context, the other people and two large
// buttons on a dark gradient.
class IncomingCallFullView : public QWidget
{
    Q_OBJECT
public:
    explicit IncomingCallFullView(QWidget* parent = nullptr);
    void setRing(const IncomingCallFacts& facts);
    const IncomingCallTexts& texts() const { return _texts; }
    // The avatars drawn in the row of other callers.
    int shownCallerAvatars() const;

Q_SIGNALS:
    void acceptRequested();
    void declineRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    IncomingCallFacts _facts;
    IncomingCallTexts _texts;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
};

// The answer in flight, a full page on the detail surface: the caller's ringing avatar and live
// name, the subtitle, the call's glyph with "Connecting…" and an end button that gives the answer
// up. Compact below 640 points of height: a 96-point avatar and a 56-point end area (150 and 110
// otherwise).
class CallConnectingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 640;

    CallConnectingView(const QString& callerName, const QString& callerId, const QString& avatarUrl, bool video,
                       const std::optional<QString>& subtitle, QWidget* parent = nullptr);

    bool compact() const { return _compact; }
    int avatarDiameter() const { return _compact ? 96 : 150; }
    int endAreaHeight() const { return _compact ? 56 : 110; }
    CallControlButton* cancelButton() const { return _cancel; }
    // The subtitle line; nullptr when there is none.
    QLabel* subtitleLine() const { return _subtitleLine; }

Q_SIGNALS:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QString _callerName;
    QString _callerId;
    QString _avatarUrl;
    bool _video;
    QString _subtitle;
    bool _compact = false;
    bool _built = false;
    QWidget* _body = nullptr;
    CallControlButton* _cancel = nullptr;
    QLabel* _subtitleLine = nullptr;
};

} // namespace tolvik
