#include "widgets/ui/controls/app_chip.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/pressable.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kChipLock = 0xE10B;
constexpr char32_t kChipChevronDown = 0xE06D;
constexpr char32_t kChipFile = 0xE0E8;
constexpr char32_t kChipCheck = 0xE06C;

QLabel* chipPlainText(const QString& text, const TextStyle& style, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

} // namespace

VisibilityToggle::VisibilityToggle(bool draft, VisibilityToggleTexts texts, QWidget* parent)
    : AppInteraction(parent), _draft(draft), _texts(std::move(texts)),
      _spinner(this)
{
    setObjectName(QStringLiteral("visibility-toggle"));
    setToolTip(QStringLiteral("Audience"));
    setAccessibleName(QStringLiteral("Audience"));
    setTouchTarget(false);
    connect(this, &AppInteraction::tapped, this, [this] { openMenu(); });
    refreshEnabled();
}

VisibilityToggle::~VisibilityToggle()
{
    delete _menu;
}

void VisibilityToggle::setEnabledFlag(bool enabled)
{
    _enabled = enabled;
    refreshEnabled();
}

void VisibilityToggle::setBusy(bool busy)
{
    _busy = busy;
    if (busy)
        _spinner.start();
    else
        _spinner.stop();
    refreshEnabled();
}

void VisibilityToggle::refreshEnabled()
{
    setInteractionEnabled(_enabled && !_busy);
    update();
}

QFont VisibilityToggle::labelFont() const
{
    return AppleTypography::bodyStyle().withWeight(500).toFont();
}

QSize VisibilityToggle::contentSize() const
{
    const QFontMetricsF fm(labelFont());
    const double w = 6 + 12 + 3 + fm.horizontalAdvance(QStringLiteral("Draft")) + 1 + 12 + 6;
    const double h = std::max(12.0, fm.height()) + 6;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void VisibilityToggle::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const double r = AppRadii(tokens).radiusMd();
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    painter.fillPath(path, tokens.ink(8));
    double x = box.left() + 6;
    const double cy = box.center().y();
    const QRectF lead(x, cy - 6, 12, 12);
    if (_busy) {
        painter.save();
        painter.translate(lead.center());
        painter.rotate(_spinner.degrees());
        painter.setPen(QPen(tokens.ink(60), 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(-5.25, -5.25, 10.5, 10.5), 0, 270 * 16);
        painter.restore();
    } else {
        paintAppGlyph(painter, lead, kChipLock, 12, tokens.ink(60));
    }
    x += 12 + 3;
    const QFont font = labelFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Draft"));
    painter.setFont(font);
    painter.setPen(tokens.ink(60));
    painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Draft"));
    x += textWidth + 1;
    paintAppGlyph(painter, QRectF(x, cy - 6, 12, 12), kChipChevronDown, 12, tokens.ink(20));
}

QWidget* VisibilityToggle::optionRow(bool value, char32_t glyph, const QString& label, const QString& description)
{
    const AppTokens& tokens = currentTokens();
    const bool current = value == _draft;
    auto* pressable = new Pressable;
    pressable->setObjectName(value ? QStringLiteral("visibility-option-draft") : QStringLiteral("visibility-option-file"));
    pressable->setAccessibleName(label);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->setFixedHeight(42);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(new AppFilledIcon(glyph, false, 12, tokens.ink(50)), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(chipPlainText(label, AppleTypography::role(AppleTypography::regular(), 12),
                                   tokens.ink(current ? 90 : 50)));
    texts->addWidget(chipPlainText(description, AppleTypography::captionStyle().withLineHeight(1.2), tokens.ink(30)));
    row->addLayout(texts, 1);
    if (current) {
        auto* check = new AppFilledIcon(kChipCheck, false, 12, AppleColors::getSuccess(tokens.brightness));
        check->setObjectName(QStringLiteral("visibility-option-check"));
        row->addWidget(check, 0, Qt::AlignVCenter);
    }
    pressable->setContent(content);
    connect(pressable, &AppInteraction::tapped, this, [this, value] {
        if (_menu)
            _menu->close();
        Q_EMIT draftChosen(value);
    });
    return pressable;
}

void VisibilityToggle::openMenu()
{
    if (!_enabled || _busy)
        return;
    delete _menu;
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("visibility-menu"));
    _menu->setStyleSheet(QStringLiteral("QMenu#visibility-menu { border-radius: 8px; }"));
    const auto add = [this](QWidget* row) {
        auto* action = new QWidgetAction(_menu);
        action->setDefaultWidget(row);
        _menu->addAction(action);
    };
    add(optionRow(false, kChipFile, _texts.fileLabel, _texts.fileDescription));
    add(optionRow(true, kChipLock, _texts.draftLabel, _texts.draftDescription));
    _menu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace tolvik
