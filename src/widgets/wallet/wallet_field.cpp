#include "widgets/wallet/wallet_field.h"

#include "widgets/wallet/wallet_caption.h"

#include <QVBoxLayout>

namespace tolvik {

WalletField::WalletField(const QString& label, QWidget* child, QWidget* parent)
    : QWidget(parent), _caption(new WalletCaption(label)), _child(child)
{
    setObjectName(QStringLiteral("walletField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_caption);
    column->addWidget(_child);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

} // namespace tolvik
