#pragma once

#include <QWidget>


namespace tolvik {

// One entry of the settings sidebar (icon, label, optional alpha tag), drawn
// filled while selected; or one row of the phone list (with a trailing
// chevron, in the error colour for the danger pages).
class SettingsNavButton : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { sidebar, listRow };

    struct Options
    {
        Kind kind = Kind::sidebar;
        char32_t icon = 0;
        QString label;
        bool selected = false;
        bool alpha = false;
        bool danger = false;
    };

    explicit SettingsNavButton(Options options, QWidget* parent = nullptr);

    bool isSelected() const { return _options.selected; }
    bool isDanger() const { return _options.danger; }
    QString label() const { return _options.label; }
    QColor labelColor() const;
    // Emits tapped(), as a click or Enter would.
    void activate();

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Options _options;
    bool _pressed = false;
    bool _hovered = false;
};

} // namespace tolvik
