#pragma once

#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace tolvik {

class AppSpinner;

enum class AppSwitchSize { sm, md };

// The geometry of one switch size.
struct AppSwitchMetrics
{
    double trackWidth;
    double trackHeight;
    double thumb;
    double thumbLeftOn;
    double thumbTop;
};

// An on/off switch. The caller owns the value: a tap reports the opposite through toggled().
class AppSwitch : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kSlideMs = 150;

    explicit AppSwitch(QWidget* parent = nullptr);
    ~AppSwitch() override;

    static AppSwitchMetrics metrics(AppSwitchSize size);

    void setValue(bool value);
    // Takes the value without the slide (a switch drawn anew for a value it already had).
    void setValueAtOnce(bool value);
    bool value() const { return _value; }
    // An inert switch is dimmed and takes no taps.
    void setInert(bool inert);
    bool isInert() const { return _inert; }
    void setSwitchSize(AppSwitchSize size);
    AppSwitchSize switchSize() const { return _size; }
    void setSemanticLabel(const QString& label);
    // Taps are ignored while loading; the thumb holds a spinner.
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }

    // What is drawn now (slides and colour changes eased).
    QRectF thumbRect() const; // relative to the track's top-left
    QColor trackColor() const;
    QColor thumbColor() const;
    double currentOpacity() const { return paintOpacity(); }
    AppSpinner* spinner() const { return _spinner; }

Q_SIGNALS:
    // A tap asks for `value`; the caller sets it.
    void toggled(bool value);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    void placeSpinner();
    QColor targetTrackColor(bool on) const;
    QColor targetThumbColor(bool on) const;

    bool _value = false;
    bool _inert = false;
    AppSwitchSize _size = AppSwitchSize::md;
    bool _loading = false;
    AppTransition _on; // 0 off .. 1 on
    AppSpinner* _spinner;
};

} // namespace tolvik
