#pragma once

#include "widgets/ui/motion/app_transition.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;

namespace tolvik {

class AppIconButton;

struct FilterPill
{
    QVariant value;
    QString label;
    std::optional<char32_t> icon; // a code point of the icon font
    QWidget* trailing = nullptr;  // taken over by the row when the pill is built
    std::optional<int> count;
    QString tooltip;       // hover text; none when empty
    QString semanticLabel; // accessibility label; the pill's label when empty
};

// The gradient with a chevron laid over one end of a FilterPillRow while the
// row can scroll that way.
class FilterPillEdgeControl : public QWidget
{
public:
    static constexpr int kWidth = 64;

    FilterPillEdgeControl(bool leading, QWidget* parent = nullptr);
    bool isLeading() const { return _leading; }
    AppIconButton* button() const { return _button; }
    // A click on the fade beside the chevron, at this global point: the pill under it is still
    // there to be picked.
    void setPassThrough(std::function<void(QPoint)> pass) { _passThrough = std::move(pass); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _leading;
    AppIconButton* _button;
    std::function<void(QPoint)> _passThrough;
};

// A horizontally scrolling row of filter pills. The caller owns the selection:
// a tap reports the pill's value and the caller sets the new value.
class FilterPillRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPillGap = 6;
    static constexpr int kGlideMs = 300;

    explicit FilterPillRow(QWidget* parent = nullptr);
    ~FilterPillRow() override;

    void setPills(QList<FilterPill> pills);
    void setValue(const QVariant& value);
    QVariant value() const { return _value; }
    // The label of the row's accessibility container.
    void setSemanticLabel(const QString& label);
    void setHorizontalPadding(int padding);
    // Absent: the platform's general UI effects setting decides.
    void setAnimationsEnabled(std::optional<bool> enabled);
    bool animationsEnabled() const;

    bool canScrollBack() const { return _canScrollBack; }
    bool canScrollForward() const { return _canScrollForward; }
    int offset() const;
    int minOffset() const;
    int maxOffset() const;
    int viewportWidth() const;
    bool isGliding() const { return _glide.isRunning(); }
    // -1 when no pill matches the value.
    int selectedIndex() const;
    // The cell of a pill (the tap area around its badge); null when out of range.
    QWidget* pillCell(int index) const;
    FilterPillEdgeControl* leadingControl() const { return _leading; }
    FilterPillEdgeControl* trailingControl() const { return _trailing; }

    // Glides by 0.8 of the viewport width: +1 forward, -1 back.
    void page(int direction);
    void glideTo(double target);
    // Brings the selected pill in at least one margin from either edge.
    void revealSelected();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A pill was tapped; the caller sets the value.
    void valueChosen(const QVariant& value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void measure();
    void placeEdgeControls();
    void select(const QVariant& value);
    void selectAt(QPoint global);
    void scheduleAfterLayout(bool reveal);
    void glideStep();

    QList<FilterPill> _pills;
    QVariant _value;
    int _horizontalPadding = 0;
    std::optional<bool> _animationsEnabled;
    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    QMap<int, QPointer<QWidget>> _cells; // filled as pills are built, never pruned
    FilterPillEdgeControl* _leading;
    FilterPillEdgeControl* _trailing;
    bool _canScrollBack = false;
    bool _canScrollForward = false;
    double _glideFrom = 0;
    double _glideTarget = 0;
    AppTransition _glide;
};

} // namespace tolvik
