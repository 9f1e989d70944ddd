#include "widgets/panels/sheet_messenger.h"

#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QVBoxLayout>

namespace tolvik {

SheetMessenger::SheetMessenger(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sheetMessenger"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

} // namespace tolvik
