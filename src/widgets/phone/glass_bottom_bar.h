#pragma once

#include "widgets/phone/phone_navigation.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QList>
#include <QWidget>


namespace tolvik {

struct AppTokens;
class NavBadge;
class TapOrLongPressGestureRecognizer;

// The bar's fill: the pack's raised surface at 45 % with glass, opaque without.
QColor glassBottomBarFill(const AppTokens& tokens);

// A 44-point slot of the bar (a section tab or "more"); folds away sideways
// as the bar collapses and is operable only while the bar is fully expanded.
class GlassBarTab : public AppInteraction
{
    Q_OBJECT

public:
    GlassBarTab(char32_t icon, const QString& label, bool active, int badgeCount, QWidget* parent = nullptr);

    bool isActive() const { return _active; }
    QString label() const { return _label; }
    NavBadge* badge() const { return _badge; }
    // The running-clock dot over the icon, ringed in the bar's fill.
    void setRunningClockFacts(const RunningClockFacts& facts);
    RunningClockDot* runningClockDot() const { return _clock; }
    void setCollapse(double collapse);
    double collapse() const { return _collapse; }
    bool operable() const { return _collapse == 0; }
    QColor iconColor() const;

protected:
    QSize contentSize() const override { return {44, 44}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    char32_t _icon;
    QString _label;
    bool _active;
    double _collapse = 0;
    NavBadge* _badge = nullptr;
    RunningClockDot* _clock = nullptr;
};

// "Ask Wendo...": the assistant pill in the middle of the bar; a long press
// is told by gesture()'s longPressed().
class GlassBarAssistantPill : public AppInteraction
{
public:
    explicit GlassBarAssistantPill(QWidget* parent = nullptr);
    TapOrLongPressGestureRecognizer* gesture() const { return _gesture; }

protected:
    QSize contentSize() const override { return {120, 44}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    TapOrLongPressGestureRecognizer* _gesture = nullptr;
};

// The floating glass navigation bar of phone-width windows: tasks and chats,
// the assistant pill, one further section and "More sections".
class GlassBottomBar : public QWidget
{
    Q_OBJECT

public:
    explicit GlassBottomBar(PhoneNavigation navigation, QWidget* parent = nullptr);
    ~GlassBottomBar() override;

    void setNavigation(PhoneNavigation navigation);
    // 0 fully shown, 1 fully collapsed.
    void setCollapse(double collapse);
    double collapse() const { return _collapse; }

    QList<GlassBarTab*> tabs() const { return _tabs; }
    GlassBarTab* moreTab() const { return _more; }
    GlassBarAssistantPill* pill() const { return _pill; }
    QWidget* barSurface() const { return _surface; }
    // The geometry of the bar surface for the current collapse, in this widget.
    QRectF surfaceRect() const;
    double sideInset() const;
    double barHeight() const;
    double cornerRadius() const;
    // Bar height plus its bottom inset.
    int overallHeight() const;
    void setBottomSystemInset(double inset);

    // Opens the "Go to" sheet.
    void openMoreSheet();
    void setWorkspaces(PhoneWorkspaces workspaces);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The assistant pill: a tap, or a long press instead.
    void askWendoTapped();
    void askWendoLongPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void relayout();

    PhoneNavigation _navigation;
    PhoneWorkspaces _workspaces;
    double _collapse = 0;
    double _bottomSystemInset = 0;
    QWidget* _padding = nullptr;
    QWidget* _surface = nullptr;
    QList<GlassBarTab*> _tabs;
    GlassBarTab* _more = nullptr;
    GlassBarAssistantPill* _pill = nullptr;
};

} // namespace tolvik
