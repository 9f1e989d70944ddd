#include "widgets/sharing/search_status.h"

#include "core/theme/theme_controller.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QVBoxLayout>

namespace tolvik {

SearchStatus::SearchStatus(bool loading, bool failed, std::function<void()> onRetry, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchStatus"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, this);
        spinner->setColor(currentTokens().ink(InkStep::ink20));
        _spinner = spinner;
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (failed) {
        _retry = new RetryLine(QStringLiteral("Couldn't search people."), std::move(onRetry), this);
        column->addWidget(_retry);
    } else {
        setFixedHeight(0);
    }
}

} // namespace tolvik
