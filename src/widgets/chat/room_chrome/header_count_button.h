#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppIconButton;

// A capsule count pill with a surface-coloured border: at least 16 by 14,
// "99+" from 100, 10-point bold text in `textColor` or the colour readable on
// the pill. Hidden from assistive technologies.
class HeaderCountBadge : public QWidget
{
public:
    HeaderCountBadge(qint64 count, QColor color, std::optional<QColor> textColor = std::nullopt,
                     QWidget* parent = nullptr);

    qint64 count() const { return _count; }
    QString text() const;
    QColor color() const { return _color; }
    QColor textColor() const;
    void setCount(qint64 count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 _count;
    QColor _color;
    std::optional<QColor> _textColor;
};

struct HeaderCountIconButtonConfig
{
    char32_t icon = 0;
    QString tooltip;
    std::optional<QString> spokenLabel;
    qint64 count = 0;
    std::optional<QColor> badgeColor; // none: the theme's accent
    std::optional<QColor> badgeTextColor;
    bool selected = false;
    int boxSize = 32;
    double iconSize = 16;

    bool operator==(const HeaderCountIconButtonConfig&) const = default;
};

// An icon button of a header with a count badge 4 points in from its top
// right corner when the count is at least 1; selected, it sits on ink step 10.
// With a spoken label that label is what assistive technologies read.
class HeaderCountIconButton : public QWidget
{
    Q_OBJECT

public:
    explicit HeaderCountIconButton(HeaderCountIconButtonConfig config, QWidget* parent = nullptr);

    const HeaderCountIconButtonConfig& config() const { return _config; }
    // Shows another config in place: the button, its focus and its place stay.
    void setConfig(HeaderCountIconButtonConfig config);
    AppIconButton* button() const { return _button; }
    // None while the count is below 1.
    HeaderCountBadge* badge() const { return _badge; }

Q_SIGNALS:
    void pressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();

    HeaderCountIconButtonConfig _config;
    AppIconButton* _button = nullptr;
    HeaderCountBadge* _badge = nullptr;
};

} // namespace tolvik
