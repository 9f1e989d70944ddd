#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <functional>

namespace tolvik {

// The plain tap target under compact buttons, menu rows, tiles and toggles:
// hover, keyboard focus and press handed to the content, no touch box, and
// the cursor left to the content while disabled. Content is either a child
// widget laid out inside (which can follow stateChanged()) or a paint function.
class Pressable : public AppInteraction
{
    Q_OBJECT

public:
    using PaintFn = std::function<void(QPainter&, const QRectF&, const AppInteractionState&)>;

    explicit Pressable(QWidget* parent = nullptr);

    // Takes over `content` and lays it out to fill the pressable.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    void setPaint(PaintFn paint);
    // Asks for focus once shown, if still enabled.
    void setAutofocus(bool autofocus) { _autofocus = autofocus; }

protected:
    QSize contentSize() const override;
    QSize minimumSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _content = nullptr;
    PaintFn _paint;
    bool _autofocus = false;
    bool _autofocusDone = false;
};

} // namespace tolvik
