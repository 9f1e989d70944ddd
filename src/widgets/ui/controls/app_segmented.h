#pragma once

#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>


namespace tolvik {

struct AppSegment
{
    QVariant value;
    char32_t icon = 0;
    QString label; // tooltip and accessibility label
};

// One 24×24 icon cell of an AppSegmentedControl.
class AppSegmentButton : public AppInteraction
{
public:
    static constexpr int kCell = 24;
    static constexpr double kIconSize = 14;

    AppSegmentButton(const AppSegment& segment, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    char32_t icon() const { return _icon; }
    QColor iconColor() const;

protected:
    QSize contentSize() const override { return {kCell, kCell}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    char32_t _icon;
    bool _selected = false;
};

// A row of icon segments with a thumb sliding under the selected one. The
// caller owns the selection: a tap reports the segment's value.
class AppSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTrackPadding = 2;
    static constexpr int kSlideMs = 200;

    explicit AppSegmentedControl(QWidget* parent = nullptr);
    ~AppSegmentedControl() override;

    void setSegments(const QList<AppSegment>& segments);
    void setValue(const QVariant& value);
    QVariant value() const { return _value; }

    QList<AppSegmentButton*> buttons() const { return _buttons; }
    // The first segment with the value; 0 when none has it.
    int thumbIndex() const;
    // The thumb's left edge inside the track's padding, as drawn now.
    double thumbLeft() const;
    bool isSliding() const { return _slide.isRunning(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A segment was tapped (the selected one too); the caller sets the value.
    void valueChosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeButtons();

    QList<AppSegment> _segments;
    QVariant _value;
    QList<AppSegmentButton*> _buttons;
    double _thumbFrom = 0;
    double _thumbTo = 0;
    AppTransition _slide;
};

} // namespace tolvik
