#pragma once

#include "core/theme/theme_pack_records.h"

#include <QColor>
#include <QtGlobal>
#include <QMargins>
#include <QPointer>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace tolvik {

struct AppTokens;

// Windows at least this wide use the desktop layout; narrower ones grow
// pressables to the touch box.
inline constexpr int kDesktopMinWidth = 768;
inline constexpr int kTouchTargetSize = 44;

// Whether the widget's window is at least the desktop width.
bool isDesktopWidth(const QWidget* widget);
// Moves `self`'s event filter onto its current window (off the one `watched` held), so a control
// that follows its window's width hears the window's resizes after a reparent.
void followWindowEvents(QWidget* self, QPointer<QWidget>& watched);

// The radius ladder: the pack's input radius times a factor.
class AppRadii
{
public:
    explicit AppRadii(const AppTokens& tokens);
    static AppRadii current();

    double base() const { return _base; }
    double radiusSm() const { return _base * 0.6; }
    double radiusMd() const { return _base * 0.8; }
    double radiusXl() const { return _base * 1.4; }
    double radius2xl() const { return _base * 1.8; }
    double radius3xl() const { return _base * 2.2; }
    double radius4xl() const { return _base * 2.6; }

private:
    double _base;
};

// The border between panes: the larger of one device pixel and the pack's hairline.
double appPaneBorderWidth(double devicePixelRatio, double hairline);
double appPaneBorderWidth(const QWidget* widget);
QColor appPaneBorderColor(const AppTokens& tokens);

// The insets with 4 more on the left and the right.
QMargins pillPadding(const QMargins& insets);

// A solid ring of `width` around a box: one shadow with that spread, no blur, no offset.
ShadowList appFocusRing(const QColor& color, double width = 3);

// The one focus ring of the kit: a solid band of the tokens' focus colour, 2 px wide,
// just inside `box` (so no parent clips it and it shows on every side), with a 1 px
// line of the ground inside it that parts it from a filled control. `opacity` eases it.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const AppTokens& tokens, double opacity = 1);
inline constexpr double kAppFocusRingWidth = 2;

// Whether focus came by the keyboard (Tab, Shift+Tab, a shortcut): only then does a control show
// its ring; clicks, window activation and setFocus() from code do not.
bool isKeyboardFocusReason(Qt::FocusReason reason);

// Draws the kit's ring round `target`, over its children, while it holds focus the keyboard gave
// it: for a focusable area that paints no focus of its own (a list, a slider). Only the ring's
// band is repainted as it comes and goes.
void showKeyboardFocusRing(QWidget* target, double radius = 0);

// Paints spread-only shadows (focus rings) around a rounded box.
void paintRing(QPainter& painter, const QRectF& box, double radius, const ShadowList& ring);

// Paints drop shadows under a rounded box; a blur is suggested by `blurRings`
// widening translucent rings.
void paintBoxShadows(QPainter& painter, const QRectF& box, double radius, const ShadowList& shadows, int blurRings);

// A flag placed on an ancestor that decides the touch layout for its subtree
// (a tracker window turns it off). Without a scope the window width decides.
class TouchLayoutScope
{
public:
    static void set(QWidget* ancestor, bool touchLayout);
    static void clear(QWidget* ancestor);
    // The flag of the nearest scope at or above the widget, if any.
    static std::optional<bool> of(const QWidget* widget);
};

} // namespace tolvik
