#pragma once

#include "core/theme/focus_mode.h"

#include <QWidget>

namespace tolvik {

// The current focus mode's glyph and name, in a page header beside its title.
class FocusModeMark final : public QWidget
{
    Q_OBJECT

public:
    explicit FocusModeMark(FocusMode mode, QWidget* parent = nullptr);
    void setMode(FocusMode mode);
    FocusMode mode() const { return _mode; }
    QString text() const { return focusModeName(_mode); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FocusMode _mode;
};

} // namespace tolvik
