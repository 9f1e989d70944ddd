#include "widgets/mail/also_email_toggle.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kAlsoEmailCheckGlyph = 0xE06C;

// The painted check box of the row; the row takes its clicks.
class AlsoEmailCheckBox : public QWidget
{
public:
    explicit AlsoEmailCheckBox(const AlsoEmailToggle* toggle, QWidget* parent) : QWidget(parent), _toggle(toggle)
    {
        setObjectName(QStringLiteral("alsoEmailCheckBox"));
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const double size = _toggle->checkBoxSize();
        const QRectF box((width() - size) / 2.0, (height() - size) / 2.0, size, size);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (_toggle->value()) {
            painter.fillPath(path, tokens.colors.warning);
            paintAppGlyph(painter, box, kAlsoEmailCheckGlyph, size * 0.75, AppleColors::onAccent(tokens.colors.warning));
        } else {
            painter.setPen(QPen(tokens.ink(InkStep::ink30), 1.5));
            painter.drawPath(path);
        }
    }

private:
    const AlsoEmailToggle* _toggle;
};

QWidget* alsoEmailHintLabel(const QString& hint, QWidget* parent)
{
    auto* text = new ClampedText(
        hint,
        [] {
            TextStyle style = AppleTypography::bodyStyle();
            style.size = 10;
            return style.toFont();
        },
        [] { return currentTokens().ink(InkStep::ink30); }, 3, parent);
    text->setObjectName(QStringLiteral("alsoEmailHint"));
    return text;
}

} // namespace

AlsoEmailToggle::AlsoEmailToggle(bool value, std::function<void(bool)> onChanged, const QString& hint, QWidget* label,
                                 QWidget* parent)
    : Pressable(parent), _value(value), _onChanged(std::move(onChanged)), _hint(hint)
{
    setObjectName(QStringLiteral("alsoEmailToggle"));
    setTouchTarget(std::nullopt);
    setFillWidth(true);
    setShrinkable(true);
    setAccessibleName(hint);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    _box = new AlsoEmailCheckBox(this, content);
    row->addWidget(_box, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    if (label) {
        label->setParent(content);
        column->addWidget(label);
    }
    if (!hint.isEmpty())
        column->addWidget(alsoEmailHintLabel(hint, content));
    row->addLayout(column, 1);
    setContent(content);

    connect(this, &AppInteraction::tapped, this, [this] {
        if (_onChanged)
            _onChanged(!_value);
    });
    connect(&ThemeController::instance(), &ThemeController::changed, _box, qOverload<>(&QWidget::update));
}

QWidget* AlsoEmailToggle::captionLabel(const QString& text)
{
    auto* label = new ClampedText(
        text, [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().ink(InkStep::ink50); }, 2);
    label->setObjectName(QStringLiteral("alsoEmailLabel"));
    return label;
}

void AlsoEmailToggle::setValue(bool value)
{
    _value = value;
    setAccessibleDescription(value ? QStringLiteral("checked") : QStringLiteral("not checked"));
    _box->update();
}

int AlsoEmailToggle::checkBoxSize() const
{
    return isDesktopWidth(this) ? 16 : 20;
}

ShareHistoryToggle::ShareHistoryToggle(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : AlsoEmailToggle(value, std::move(onChanged), QString::fromUtf8(kHint), [] {
          auto* label = new QWidget;
          auto* row = new QHBoxLayout(label);
          row->setContentsMargins(0, 0, 0, 0);
          row->setSpacing(6);
          row->addWidget(AlsoEmailToggle::captionLabel(QStringLiteral("Share earlier messages")), 0, Qt::AlignVCenter);
          row->addWidget(new AlphaTag(true), 0, Qt::AlignVCenter);
          row->addStretch(1);
          return label;
      }(), parent)
{
    setObjectName(QStringLiteral("shareHistoryToggle"));
}

} // namespace tolvik
