#include "widgets/pickers/app_picker_field.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {
namespace {

constexpr int kPickerFieldHeight = 36;
constexpr int kPickerFieldTrailing = 36;

// The drop-down field's fill: none in light mode, the fill colour at 0.3 over the ground in dark.
QColor pickerFieldFill(const AppTokens& tokens)
{
    if (!tokens.isDark())
        return Qt::transparent;
    return AppTokens::compositeOver(tokens.colors.systemBackground, tokens.colors.systemFill, 0.3);
}

} // namespace

AppPickerField::AppPickerField(const QString& value, QWidget* parent)
    : AppInteraction(parent), _value(value)
{
    setObjectName(QStringLiteral("appPickerField"));
    setFillWidth(true);
    setTouchTarget(false);
}

void AppPickerField::setValue(const QString& value)
{
    _value = value;
    update();
}

void AppPickerField::setTrailing(AppIconButton* trailing)
{
    delete _trailing;
    _trailing = trailing;
    if (_trailing) {
        _trailing->setParent(this);
        _trailing->show();
    }
    resizeEvent(nullptr);
    update();
}

void AppPickerField::setSemanticLabel(const QString& label)
{
    setAccessibleName(label);
}

QSize AppPickerField::contentSize() const
{
    const QFontMetricsF metrics(AppleTypography::role(400, 14).toFont());
    return QSize(int(std::ceil(12 + metrics.horizontalAdvance(_value) + kPickerFieldTrailing)), kPickerFieldHeight);
}

void AppPickerField::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens tokens = currentTokens();
    // Focused, the thin primary border changed its pixels by 2.4:1 in dark: it takes the ring's
    // colour and one more pixel inward, over the fill.
    const double border = AppleSpacing::borderWidthThin() + (state.focused ? 1 : 0);
    const double radius = AppleSpacing::inputBorderRadius();
    painter.setPen(QPen(state.focused ? tokens.focusRing() : tokens.colors.systemFill, border));
    painter.setBrush(pickerFieldFill(tokens));
    painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    const QFont font = AppleTypography::role(400, 14).toFont();
    painter.setFont(font);
    painter.setPen(tokens.colors.label);
    const QRectF textBox(box.left() + 12, box.center().y() - 12, box.width() - 12 - kPickerFieldTrailing, 24);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(_value, Qt::ElideRight, textBox.width()));
    if (!_trailing)
        paintAppGlyph(painter, QRectF(box.right() - kPickerFieldTrailing + 10, box.center().y() - 8, 16, 16),
                      glyphs::kChevronDown, 16, tokens.ink(InkStep::ink40));
}

void AppPickerField::resizeEvent(QResizeEvent* event)
{
    if (event)
        AppInteraction::resizeEvent(event);
    if (_trailing) {
        const QSize size = _trailing->sizeHint();
        _trailing->setGeometry(width() - kPickerFieldTrailing + (kPickerFieldTrailing - size.width()) / 2,
                               (height() - size.height()) / 2, size.width(), size.height());
    }
}

AppMenuField::AppMenuField(QList<Entry> items, const QVariant& value, std::function<void(const QVariant&)> onChanged,
                           const QString& label, QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("appMenuField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!label.isEmpty()) {
        auto* caption = new QLabel(label);
        caption->setObjectName(QStringLiteral("appMenuField.label"));
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(AppleTypography::role(500, 12).toFont());
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink50));
        caption->setPalette(palette);
        column->addWidget(caption);
    }
    _combo = new QComboBox;
    _combo->setObjectName(QStringLiteral("appMenuField.combo"));
    if (!label.isEmpty())
        _combo->setAccessibleName(label);
    for (const Entry& entry : items)
        _combo->addItem(entry.second, entry.first);
    setValue(value);
    connect(_combo, &QComboBox::activated, this, [this](int index) {
        if (_onChanged) {
            const auto onChanged = _onChanged;
            onChanged(_combo->itemData(index));
        }
    });
    column->addWidget(_combo);
    applyLook();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { applyLook(); });
}

void AppMenuField::setValue(const QVariant& value)
{
    const int index = _combo->findData(value);
    _combo->setCurrentIndex(index);
}

QVariant AppMenuField::value() const
{
    return _combo->currentData();
}

void AppMenuField::applyLook()
{
    const AppTokens tokens = currentTokens();
    const QColor fill = pickerFieldFill(tokens);
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    _combo->setFixedHeight(kPickerFieldHeight);
    _combo->setFont(AppleTypography::role(400, 14).toFont());
    // Focused, the thin primary border alone changed its pixels by 2.4:1 in dark: it takes the
    // ring's colour and one more pixel inward (over the fill), the padding giving that pixel back.
    const double thin = AppleSpacing::borderWidthThin();
    _combo->setStyleSheet(QStringLiteral("QComboBox { background: %1; border: %2px solid %3; border-radius: %4px;"
                                         " padding: 0 12px; color: %5; }"
                                         " QComboBox:focus { border: %7px solid %6; padding: 0 11px; }"
                                         " QComboBox::drop-down { width: 36px; border: none; }")
                              .arg(rgba(fill))
                              .arg(thin)
                              .arg(rgba(tokens.colors.systemFill))
                              .arg(AppleSpacing::inputBorderRadius())
                              .arg(rgba(tokens.colors.label))
                              .arg(rgba(tokens.focusRing()))
                              .arg(thin + 1));
}

} // namespace tolvik
