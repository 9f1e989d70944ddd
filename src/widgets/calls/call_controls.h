#pragma once

#include "models/calls/call_media.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

struct AppTokens;
class AppSpinner;

// Which side of a control is flat: a control and its device menu sit flush, rounded outside.
enum class CallControlSplit { none, left, right };

// How a call control is coloured: neutral, active or selected, a muted microphone, hang up,
// answer. `overVideo`: a control drawn on a video or shared screen, which can be any colour.
enum class CallControlTone { off, on, muted, end, accept, overVideo };

struct CallControlColors
{
    QColor background;
    QColor foreground;
    // Replaces the background while hovered or pressed.
    QColor highlight;

    static CallControlColors of(CallControlTone tone, const AppTokens& tokens);
};

// The four bars of a network quality, lowest first: excellent lights 4, good 3, poor 2 (warning),
// lost 1 (destructive), unknown none; the rest take ink step 15.
QList<QColor> networkQualityBars(CallNetworkQuality quality, const AppTokens& tokens);
// Draws the bars in a square box, in units of its side / 16: bar i is 2.5 wide at 4.5 x i, stands on
// the bottom edge, 4, 7, 10 or 14 high, with corners of 1.
void paintNetworkQualityBars(QPainter& painter, const QRectF& box, const QList<QColor>& bars);
void paintNetworkQuality(QPainter& painter, const QRectF& box, CallNetworkQuality quality, const AppTokens& tokens);

// A square area holding a circle (rounded on the left only when split, for a control with a
// device menu beside it) in the tone's colours, the highlight while hovered or pressed, a focus
// ring while focused and the glyph in the tone's foreground. Its label is its tooltip and
// accessible name; a toggled control says so to assistive tools.
class CallControlButton : public AppInteraction
{
public:
    CallControlButton(char32_t glyph, CallControlTone tone, QString label, int size = 48, int iconSize = 20,
                      QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    void setTone(CallControlTone tone);
    void setLabel(const QString& label);
    void setToggled(bool toggled);
    // A split control is rounded on one side only; `width` 0 keeps it square.
    void setSplit(CallControlSplit split, int width = 0);
    void setMetrics(int size, int iconSize);
    // A running action: a spinner in the foreground colour replaces the glyph and presses do nothing.
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    int controlSize() const { return _size; }
    int iconSize() const { return _iconSize; }
    char32_t glyph() const { return _glyph; }
    CallControlTone tone() const { return _tone; }
    const QString& label() const { return _label; }
    bool toggled() const { return _toggled; }

protected:
    QSize contentSize() const override { return QSize(_width > 0 ? _width : _size, _size); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _busy ? 1.0 : AppInteraction::paintOpacity(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    char32_t _glyph;
    CallControlTone _tone;
    QString _label;
    int _size;
    int _iconSize;
    bool _toggled = false;
    CallControlSplit _split = CallControlSplit::none;
    int _width = 0;
    bool _busy = false;
    AppSpinner* _spinner = nullptr;
};

} // namespace tolvik
