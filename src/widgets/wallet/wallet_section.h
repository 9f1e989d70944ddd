#pragma once

#include <QWidget>

namespace tolvik {

class SectionLabel;
class SmallButton;

// A titled block of a wallet view: the title (and an optional button at its
// end), 8 below it the child, 16 of room under the whole.
class WalletSection : public QWidget
{
    Q_OBJECT

public:
    // Takes over the child and the button.
    WalletSection(const QString& title, QWidget* child, SmallButton* trailing = nullptr, QWidget* parent = nullptr);

    SectionLabel* titleLabel() const { return _title; }
    SmallButton* trailing() const { return _trailing; }
    QWidget* child() const { return _child; }

private:
    SectionLabel* _title;
    SmallButton* _trailing;
    QWidget* _child;
};

} // namespace tolvik
