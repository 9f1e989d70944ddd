#pragma once

#include "widgets/ui/controls/app_glyph.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tolvik {

enum class AppSpinnerSize { xs, sm, md, lg };

// The activity spinner: the loader glyph turning once a second while shown.
class AppSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit AppSpinner(AppSpinnerSize size = AppSpinnerSize::md, QWidget* parent = nullptr);
    ~AppSpinner() override;

    // 12, 14, 16, 20.
    static double glyphSize(AppSpinnerSize size);

    void setSpinnerSize(AppSpinnerSize size);
    // Absent: the colour of the surrounding text (the palette's window text).
    void setColor(std::optional<QColor> color);
    QColor effectiveColor() const;
    bool isSpinning() const { return _rotation.isRunning(); }
    double degrees() const { return _rotation.degrees(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppSpinnerSize _size;
    std::optional<QColor> _color;
    SpinnerRotation _rotation;
};

} // namespace tolvik
