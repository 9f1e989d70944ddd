#pragma once

#include <QWidget>

namespace tolvik {

class WalletCaption;

// A label over one control, 4 apart; the control takes the full width.
class WalletField : public QWidget
{
    Q_OBJECT

public:
    // The field takes the child over.
    WalletField(const QString& label, QWidget* child, QWidget* parent = nullptr);

    WalletCaption* caption() const { return _caption; }
    QWidget* child() const { return _child; }

private:
    WalletCaption* _caption;
    QWidget* _child;
};

} // namespace tolvik
