#include "widgets/release/release_hold_footer.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

ReleaseHoldFooter::ReleaseHoldFooter(ReleaseHoldFooterInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("release-hold-footer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _text = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().ink(50); }, this);
    _text->setObjectName(QStringLiteral("release-hold-text"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    row->addWidget(_text, 1);
    _button = new AppButton(QString(), this);
    _button->setVariant(AppButtonVariant::outline);
    _button->setSize(AppButtonSize::md);
    _button->setMinimumHeight(36);
    connect(_button, &AppInteraction::tapped, this, [this] {
        if (!_inputs.busy && _inputs.actionLabel)
            Q_EMIT actionRequested();
    });
    row->addWidget(_button);
    column->addLayout(row);
    _error = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().color(ColorRole::Error); }, this);
    _error->setObjectName(QStringLiteral("release-hold-error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    column->addWidget(_error);
    refresh();
}

void ReleaseHoldFooter::setInputs(ReleaseHoldFooterInputs inputs)
{
    if (inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    refresh();
}

void ReleaseHoldFooter::refresh()
{
    _text->setText(_inputs.text);
    _button->setVisible(_inputs.actionLabel.has_value());
    if (_inputs.actionLabel) {
        _button->setObjectName(QStringLiteral("release-hold-") + *_inputs.actionLabel);
        _button->setLabel(*_inputs.actionLabel);
    }
    _button->setLoading(_inputs.busy);
    _button->setEnabled(!_inputs.busy);
    _error->setVisible(_inputs.error.has_value());
    _error->setText(_inputs.error.value_or(QString()));
}

void ReleaseHoldFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(currentTokens().color(ColorRole::Border), 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

} // namespace tolvik

#include "moc_release_hold_footer.cpp"
