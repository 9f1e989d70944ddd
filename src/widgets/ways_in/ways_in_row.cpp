#include "widgets/ways_in/ways_in_row.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace ways_in_row_detail {

constexpr char32_t kCopyGlyph = 0xE09E; // copy

QFont titleFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::body()).withWeight(600).toFont();
}

QFont smallFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

} // namespace ways_in_row_detail

WaysInRow::WaysInRow(char32_t icon, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waysInRow"));
    _top = new QHBoxLayout(this);
    _top->setContentsMargins(0, 6, 0, 6);
    _top->setSpacing(10);
    _leading = new GlyphLabel(icon, 16, [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    _top->addWidget(_leading, 0, Qt::AlignTop);

    _column = new QVBoxLayout;
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(3);
    _title = new ThemedLabel(QString(), ways_in_row_detail::titleFont,
                             [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    _title->setObjectName(QStringLiteral("waysInRowTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setMinimumWidth(40);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _column->addWidget(_title);
    _subtitle = new ThemedLabel(QString(), ways_in_row_detail::smallFont,
                                [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    _subtitle->setObjectName(QStringLiteral("waysInRowSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setWordWrap(true);
    _subtitle->hide();
    _column->addWidget(_subtitle);

    _actionsLine = new QWidget(this);
    _actionsLayout = new QHBoxLayout(_actionsLine);
    _actionsLayout->setContentsMargins(0, 2, 0, 0);
    _actionsLayout->setSpacing(4);
    _actionsLayout->addStretch(1);
    _actionsLine->hide();
    _column->addWidget(_actionsLine);

    _error = new ThemedLabel(QString(), ways_in_row_detail::smallFont,
                             [] { return currentTokens().color(ColorRole::Error); }, this);
    _error->setObjectName(QStringLiteral("waysInRowError"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->hide();
    _column->addWidget(_error);
    _top->addLayout(_column, 1);
}

void WaysInRow::setLeading(QWidget* leading)
{
    if (!leading)
        return;
    delete _top->replaceWidget(_leading, leading);
    _leading->hide();
    _leading->deleteLater();
    _leading = leading;
    leading->setParent(this);
    leading->show();
}

void WaysInRow::setTitle(const QString& title)
{
    _fullTitle = title;
    _title->setToolTip(title);
    _title->setAccessibleName(title);
    elideTitle();
}

void WaysInRow::elideTitle()
{
    // One line, cut with an ellipsis at the width the title has now.
    const int width = _title->width() > 0 ? _title->width() : 260;
    _title->setText(QFontMetrics(_title->font()).elidedText(_fullTitle, Qt::ElideRight, width));
}

void WaysInRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

void WaysInRow::setSubtitle(const std::optional<QString>& subtitle)
{
    _subtitle->setText(subtitle.value_or(QString()));
    _subtitle->setVisible(subtitle.has_value());
}

void WaysInRow::setDetail(QWidget* detail)
{
    if (_detail == detail)
        return;
    if (_detail) {
        _detail->hide();
        _detail->setParent(nullptr);
        _detail->deleteLater();
    }
    _detail = detail;
    if (detail) {
        // Under the title and subtitle, above the actions.
        _column->insertWidget(_column->indexOf(_actionsLine), detail);
        detail->show();
    }
}

void WaysInRow::setActions(const QList<QWidget*>& actions)
{
    for (const QPointer<QWidget>& old : std::as_const(_actions)) {
        if (old) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    _actions.clear();
    for (QWidget* action : actions) {
        _actionsLayout->insertWidget(_actionsLayout->count() - 1, action);
        action->show();
        _actions.append(action);
    }
    _actionsLine->setVisible(!actions.isEmpty());
}

void WaysInRow::setError(const std::optional<QString>& error)
{
    const QString text = error.value_or(QString());
    const bool changed = text != _error->text();
    _error->setText(text);
    _error->setVisible(error.has_value());
    if (changed && error && QAccessible::isActive()) {
        QAccessibleEvent event(_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

QString WaysInRow::title() const
{
    return _fullTitle;
}

std::optional<QString> WaysInRow::subtitle() const
{
    if (_subtitle->isHidden())
        return std::nullopt;
    return _subtitle->text();
}

std::optional<QString> WaysInRow::error() const
{
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

WaysInCopyButton::WaysInCopyButton(QString label, QString value, QWidget* parent)
    : QWidget(parent), _value(std::move(value))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    _button = new AppButton(label, this);
    _button->setObjectName(QStringLiteral("waysInCopy"));
    _button->setVariant(AppButtonVariant::ghost);
    _button->setSize(AppButtonSize::xs);
    _button->setIcon(ways_in_row_detail::kCopyGlyph);
    line->addWidget(_button);
    connect(_button, &AppInteraction::tapped, this, [this] { copy(); });
}

void WaysInCopyButton::copy()
{
    const bool copied = copyTextToClipboard(_value);
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this)) {
        snacks->show({copied ? QStringLiteral("Copied") : QStringLiteral("Could not copy. Select the text and copy it."),
                      {}, {}, 4000});
    }
}

AppButton* waysInActionButton(const QString& label, bool busy, bool enabled, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    button->setLoading(busy);
    button->setInteractionEnabled(enabled);
    return button;
}

} // namespace tolvik
