#include "widgets/task_editor/task_section_error.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tolvik {

TaskSectionError::TaskSectionError(const QString& message, bool retrying, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskSectionError"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    _message = new QLabel(message, this);
    _message->setObjectName(QStringLiteral("taskSectionErrorMessage"));
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    row->addWidget(_message, 1);
    _retry = new AppButton(QStringLiteral("Retry"), this);
    _retry->setObjectName(QStringLiteral("taskSectionErrorRetry"));
    _retry->setVariant(AppButtonVariant::ghost);
    _retry->setSize(AppButtonSize::xs);
    connect(_retry, &AppInteraction::tapped, this, &TaskSectionError::retryRequested);
    row->addWidget(_retry, 0, Qt::AlignVCenter);
    restyle();
    setRetrying(retrying);
}

void TaskSectionError::setMessage(const QString& message)
{
    _message->setText(message);
}

QString TaskSectionError::message() const
{
    return _message->text();
}

void TaskSectionError::setRetrying(bool retrying)
{
    _retrying = retrying;
    // Loading: a spinner, and presses are ignored.
    _retry->setLoading(retrying);
}

void TaskSectionError::restyle()
{
    const AppTokens& tokens = currentTokens();
    _message->setFont(AppleTypography::role(AppleTypography::regular(), 13).toFont());
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, tokens.color(ColorRole::Error));
    _message->setPalette(palette);
    update();
}

void TaskSectionError::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Its own palette change (a new theme) restyles the message; restyling sets only the label's.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void TaskSectionError::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.color(ColorRole::Error), 0.08));
    painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
}

} // namespace tolvik
