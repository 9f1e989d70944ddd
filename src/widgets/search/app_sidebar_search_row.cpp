#include "widgets/search/app_sidebar_search_row.h"

#include <QHBoxLayout>

namespace tolvik {

AppSidebarSearchRow::AppSidebarSearchRow(QWidget* child, QWidget* parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("app-sidebar-search-row"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, 0, kInset, 0);
    row->setSpacing(0);
    if (_child)
        row->addWidget(_child, 1, Qt::AlignVCenter);
}

} // namespace tolvik
