#pragma once

#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_transition.h"

#include <QFont>
#include <QString>

namespace tolvik {

// The 28-point chevron that shows or hides a task's subtasks: pointing right,
// turned down over 150 ms while expanded. A tap asks to toggle (toggled());
// the owner answers with setExpanded.
class TaskExpandButton : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kBoxSize = 28;
    static constexpr char32_t kGlyph = 0xE06F;

    explicit TaskExpandButton(bool expanded = false, QWidget* parent = nullptr);
    ~TaskExpandButton() override;

    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    // 0 (right) .. 90 (down), following the turn.
    double turnDegrees() const { return _turn.value() * 90.0; }

Q_SIGNALS:
    void toggled();

protected:
    QSize contentSize() const override { return {kBoxSize, kBoxSize}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();

    bool _expanded;
    AppTransition _turn;
    QFont _glyphFont;
    QString _glyph;
};

} // namespace tolvik
