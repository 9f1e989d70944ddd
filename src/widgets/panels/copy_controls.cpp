#include "widgets/panels/copy_controls.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kCopyCheckGlyph = 0xE06C;
constexpr char32_t kCopyGlyph = 0xE09E;

// The value's box: ink 5, a 1-point ink-10 border, the medium radius.
class CopyValueBox : public QWidget
{
public:
    explicit CopyValueBox(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("copyFieldBox"));
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const double radius = AppRadii(tokens).radiusMd();
        painter.setPen(QPen(tokens.ink(InkStep::ink10), 1));
        painter.setBrush(tokens.ink(InkStep::ink05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

CopyField::CopyField(const QString& label, const QString& value, bool secret, QWidget* parent)
    : QWidget(parent), _label(label), _value(value), _secret(secret)
{
    setObjectName(QStringLiteral("copyField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new ThemedLabel(
        label, [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().ink(InkStep::ink40); });
    caption->setObjectName(QStringLiteral("copyFieldLabel"));
    column->addWidget(caption);

    auto* box = new CopyValueBox;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* text = new ThemedLabel(
        value,
        [] {
            TextStyle style = AppleTypography::captionStyle();
            style.family = AppleTypography::monoFontFamily();
            QFont font = style.toFont();
            font.setStyleHint(QFont::Monospace);
            return font;
        },
        [] { return currentTokens().ink(InkStep::ink80); });
    text->setObjectName(QStringLiteral("copyFieldValue"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (secret)
        text->setProperty(kAnalyticsMaskProperty, true);
    _valueLabel = text;
    row->addWidget(text, 1);

    _button = new AppButton;
    _button->setObjectName(QStringLiteral("copyFieldButton"));
    _button->setVariant(AppButtonVariant::ghost);
    _button->setSize(AppButtonSize::iconSm);
    _button->setIcon(kCopyGlyph);
    _button->setTooltip(QStringLiteral("Copy ") + label.toLower());
    connect(_button, &AppInteraction::tapped, this, [this] { copy(); });
    row->addWidget(_button, 0, Qt::AlignVCenter);
    column->addWidget(box);
}

CopyField::~CopyField()
{
    _timer.cancel();
}

void CopyField::copy()
{
    if (!copyTextToClipboard(_value)) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
            snacks->show({QStringLiteral("Could not copy to the clipboard"), {}, {}, 4000});
        return;
    }
    setCopied(true);
    _timer.cancel();
    QPointer<CopyField> guard(this);
    _timer = Scheduler::instance().singleShot(kCopiedMs, [guard] {
        if (guard)
            guard->setCopied(false);
    });
}

void CopyField::setCopied(bool copied)
{
    _copied = copied;
    _button->setIcon(copied ? kCopyCheckGlyph : kCopyGlyph);
}

CopyButton::CopyButton(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setObjectName(QStringLiteral("copyButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _button = new AppButton(QStringLiteral("Copy"));
    _button->setVariant(AppButtonVariant::ghost);
    _button->setSize(AppButtonSize::xs);
    connect(_button, &AppInteraction::tapped, this, [this] { copy(); });
    row->addWidget(_button);
}

void CopyButton::copy()
{
    const bool copied = copyTextToClipboard(_text);
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this)) {
        snacks->show({copied ? QStringLiteral("Copied") : QStringLiteral("Could not copy. Select the text and copy it."),
                      {}, {}, 4000});
    }
}

} // namespace tolvik
