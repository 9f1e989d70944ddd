#include "widgets/people/address_avatar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"

#include <QPainter>

namespace tolvik {

AddressAvatar::AddressAvatar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("addressAvatar"));
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    repaintOnThemeChange(this);
}

void AddressAvatar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(8));
    painter.drawEllipse(QRectF(0, 0, kSize, kSize));

    // Without the icon font the plain circle still marks the row as an address.
    if (!ThemeFonts::hasIconGlyph(kMailGlyph))
        return;
    QFont font(ThemeFonts::iconFamily());
    font.setPixelSize(kGlyphSize);
    painter.setFont(font);
    painter.setPen(tokens.ink(50));
    const char32_t glyph = kMailGlyph;
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
}

} // namespace tolvik
