#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// A small pressable status label with an upward chevron that composers use to
// open their choosers: its content controls in a row, in the caption style.
// Without an action it is inert (no chevron, never highlighted).
class ComposerStatusTrigger : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerStatusTrigger(QWidget* parent = nullptr);

    void setLabel(const QString& accessibleLabel);
    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return static_cast<bool>(_onTap); }
    // The trigger takes ownership of the controls; the earlier ones go.
    void setContent(const QList<QWidget*>& controls);
    // Replaces the resting colours; none: the trigger's own.
    void setTone(std::optional<QColor> tone);

    // Has an action and is hovered, pressed or focused.
    bool isActive() const;
    QColor foreground() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void restyle();

    std::function<void()> _onTap;
    std::optional<QColor> _tone;
    QList<QWidget*> _content;
    QWidget* _row = nullptr;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace tolvik
