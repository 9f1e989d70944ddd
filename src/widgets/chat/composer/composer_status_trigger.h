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
    // A tappable trigger shows its chevron, takes focus and tells `tapped`.
    void setTappable(bool tappable);
    bool hasAction() const { return _tappable; }
    // The trigger takes ownership of the controls; the earlier ones go.
    void setContent(const QList<QWidget*>& controls);
    // Replaces the resting colours; none: the trigger's own.
    void setTone(std::optional<QColor> tone);

    // Has an action and is hovered, pressed or focused.
    bool isActive() const;
    QColor foreground() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The receiver may rebuild the trigger.
    void tapped();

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

    bool _tappable = false;
    std::optional<QColor> _tone;
    QList<QWidget*> _content;
    QWidget* _row = nullptr;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace tolvik
