#include "widgets/wallet/wallet_section.h"

#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

WalletSection::WalletSection(const QString& title, QWidget* child, SmallButton* trailing, QWidget* parent)
    : QWidget(parent), _title(new SectionLabel(title, SectionLabelDensity::panel)), _trailing(trailing), _child(child)
{
    setObjectName(QStringLiteral("walletSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(_title, 1);
    if (_trailing)
        head->addWidget(_trailing);
    column->addLayout(head);
    column->addSpacing(8);
    if (_child)
        column->addWidget(_child);
}

} // namespace tolvik
