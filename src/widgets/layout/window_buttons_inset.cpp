#include "widgets/layout/window_buttons_inset.h"

#include "widgets/layout/window_corner.h"

#include <QVBoxLayout>

namespace tolvik {

MacOsWindowButtonsInset::MacOsWindowButtonsInset(QWidget* page, QWidget* parent) : QWidget(parent), _page(page)
{
    _column = new QVBoxLayout(this);
    _column->setSpacing(0);
    _column->addWidget(page);
    connect(&WindowCornerWidth::instance(), &WindowCornerWidth::changed, this, [this] { apply(); });
    apply();
}

int MacOsWindowButtonsInset::topInset() const
{
    return WindowCornerWidth::instance().value() > 0 ? kMinTopInset : 0;
}

void MacOsWindowButtonsInset::apply()
{
    _column->setContentsMargins(0, topInset(), 0, 0);
}

} // namespace tolvik
