#pragma once

#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace tolvik {

enum class AppTabsVariant { line, segmented, compact };

struct AppTabItem
{
    QVariant value;
    QString label;
    QWidget* child = nullptr; // shown instead of the label; taken over by the bar
};

// One trigger of an AppTabs bar.
class AppTabTrigger : public AppInteraction
{
public:
    static constexpr int kFadeMs = 150;

    AppTabTrigger(const AppTabItem& item, AppTabsVariant variant, QWidget* parent = nullptr);
    ~AppTabTrigger() override;

    void setVariant(AppTabsVariant variant);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setTriggerPadding(std::optional<QMargins> padding);
    void setTextSize(std::optional<double> size);
    QString label() const { return _label; }

    QMargins padding() const;
    double textSize() const;
    bool isRaised() const;
    // What is drawn now (eased over 150 ms).
    QColor textColor() const;
    QColor backgroundColor() const;
    double indicatorOpacity() const { return _selection.value(); }
    QFont labelFont() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor restTextColor() const;
    QColor hotTextColor() const;
    void placeChild();

    QString _label;
    QPointer<QWidget> _child;
    AppTabsVariant _variant;
    bool _selected = false;
    std::optional<QMargins> _padding;
    std::optional<double> _textSize;
    AppTransition _selection; // 0 not selected .. 1 selected
};

// A tab bar in three looks. The caller owns the selection: a tap reports the
// tab's value (also for the selected tab) and the caller sets the new value.
class AppTabs : public QWidget
{
    Q_OBJECT

public:
    explicit AppTabs(QWidget* parent = nullptr);
    ~AppTabs() override;

    void setTabs(const QList<AppTabItem>& tabs);
    void setValue(const QVariant& value);
    QVariant value() const { return _value; }
    void setVariant(AppTabsVariant variant);
    AppTabsVariant variant() const { return _variant; }
    // Every trigger takes an equal share of the full width.
    void setExpand(bool expand);
    void setTriggerPadding(std::optional<QMargins> padding);
    void setTextSize(std::optional<double> size);
    // Triggers may grow to the touch box on narrow windows.
    void setTouchTargets(bool touchTargets);

    QList<AppTabTrigger*> triggers() const { return _triggers; }
    int spacing() const;
    QMargins barPadding() const;
    QColor barColor() const; // transparent in the line look
    // The underline under a trigger in the line look, in the bar's coordinates.
    QRectF indicatorRect(int index) const;

Q_SIGNALS:
    // A tab was tapped (the selected one too); the caller sets the value.
    void valueChosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void applyToTriggers();

    QList<AppTabItem> _tabs;
    QVariant _value;
    AppTabsVariant _variant = AppTabsVariant::line;
    bool _expand = false;
    std::optional<QMargins> _triggerPadding;
    std::optional<double> _textSize;
    bool _touchTargets = false;
    QList<AppTabTrigger*> _triggers;
};

} // namespace tolvik
