#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

// A framed card around a column of content: a faint surface fill, optionally
// washed with a tint, and a thin outline.
class WalletCard : public QWidget
{
    Q_OBJECT

public:
    explicit WalletCard(QWidget* parent = nullptr);
    // A card around one child (taken over), tinted when a colour is given.
    explicit WalletCard(QWidget* child, std::optional<QColor> tint, QWidget* parent = nullptr);

    // The column; add the card's content here.
    QVBoxLayout* column() const { return _column; }

    void setTint(std::optional<QColor> tint);
    std::optional<QColor> tint() const { return _tint; }

    // What is painted now: the fill with any tint over it, and the outline.
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
    std::optional<QColor> _tint;
};

} // namespace tolvik
