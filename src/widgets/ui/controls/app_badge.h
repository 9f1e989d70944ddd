#pragma once

#include "utils/time/clock.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

enum class AppBadgeVariant { status, filter };
enum class AppBadgeSize { sm, md };

struct AppBadgeConfig
{
    QString label;
    std::optional<char32_t> icon; // a code point of the icon font
    AppBadgeVariant variant = AppBadgeVariant::status;
    AppBadgeSize size = AppBadgeSize::sm;
    bool selected = false;
    bool pressable = false; // tells taps by tapped()
    std::optional<QColor> foreground; // status look only
    std::optional<QColor> background; // status look only
    QWidget* trailing = nullptr;      // taken over by the badge
    std::optional<int> count;         // shown when above 0
    int iconGap = 4;
    std::optional<QMargins> padding; // default 12×2 (sm) or 16×4 (md)
};

// The pill badge: a status mark or a filter pill with an optional icon, count
// and trailing view. Pressable (mouse, Enter, Space) only when made so;
// one that is not pressable is still not drawn as disabled.
class AppBadge : public AppInteraction
{
    Q_OBJECT

public:
    explicit AppBadge(AppBadgeConfig config, QWidget* parent = nullptr);
    ~AppBadge() override;

    const AppBadgeConfig& config() const { return _config; }
    void setSelected(bool selected);
    bool isHot() const { return state().hot(); }

    // The colours of the current state, and the ones drawn now (they move to
    // a new state's colours over the motion's fast duration, 150 ms).
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    QColor shownBackgroundColor() const;
    QColor shownForegroundColor() const;
    bool isAnimating() const { return transitionProgress() < 1; }
    QMargins padding() const;

    QSize minimumSizeHint() const override;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts;
    Parts measure(double width) const;
    // After a state change: ease from the colours drawn now to the new state's.
    void retarget();
    double transitionProgress() const;
    AppBadgeConfig _config;
    QColor _fromBackground;
    QColor _fromForeground;
    QColor _targetBackground;
    QColor _targetForeground;
    qint64 _transitionStartMicros = 0;
    TimerHandle _transition;
};

enum class NavBadgeTone { alert, filter, unread, call };

struct NavBadgeConfig
{
    int count = 0;
    NavBadgeTone tone = NavBadgeTone::alert;
    // The ring around a badge laid over an icon; default: the sidebar colour.
    std::optional<QColor> ringColor;
    bool ringed = true;
    // Inline: placed by its parent's layout, never ringed.
    bool isInline = false;
    int max = 99;
};

// The count bubble of navigation items: nothing below 1, "max+" above max.
class NavBadge : public QWidget
{
public:
    static constexpr int kHeight = 14;
    static constexpr double kRingWidth = 1.5;

    explicit NavBadge(NavBadgeConfig config, QWidget* parent = nullptr);
    ~NavBadge() override;

    void setCount(int count);
    int count() const { return _config.count; }
    // "" below 1, the count, or max followed by "+".
    QString text() const;
    static QString textFor(int count, int max);

    QColor fillColor() const;
    QColor textColor() const;
    // The ring's colour; invalid when the badge has no ring.
    QColor ringColor() const;
    // The bubble without the ring.
    QSize bubbleSize() const;

    // Lays the bubble over the icon's top-right corner (4 above its top, 6
    // beyond its right edge) as the icon's sibling, following the icon.
    void placeOver(QWidget* icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    int ringMargin() const;
    NavBadgeConfig _config;
    QPointer<QWidget> _icon;
};

} // namespace tolvik
