#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// A framed card around a column of content.
class WalletCard : public QWidget
{
public:
    explicit WalletCard(QWidget* parent = nullptr);

    // The column; add the card's content here.
    QVBoxLayout* column() const { return _column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
};

} // namespace tolvik
