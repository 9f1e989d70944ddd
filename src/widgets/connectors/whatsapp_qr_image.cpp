#include "widgets/connectors/whatsapp_qr_image.h"

#include <qrencode.h>

#include <QPainter>

#include <algorithm>
#include <memory>

namespace tolvik {

namespace {

constexpr int kWhatsAppQrSide = 220;
// Four modules of light margin, as readers expect.
constexpr int kWhatsAppQrQuietModules = 4;

} // namespace

WhatsAppQrModules encodeWhatsAppQr(const QString& text)
{
    WhatsAppQrModules out;
    if (text.isEmpty())
        return out;
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return out;
    out.size = code->width;
    out.dark.resize(out.size * out.size);
    for (int i = 0; i < out.size * out.size; ++i)
        out.dark[i] = (code->data[i] & 1) != 0;
    return out;
}

WhatsAppQrImage::WhatsAppQrImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("whatsapp_qr_image"));
    setFixedSize(kWhatsAppQrSide, kWhatsAppQrSide);
}

void WhatsAppQrImage::setCode(const QString& code)
{
    if (code == _code)
        return;
    _code = code;
    _modules = encodeWhatsAppQr(code);
    update();
}

void WhatsAppQrImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A QR code must stay dark on light whatever the theme: these are not theme colours.
    painter.fillRect(rect(), Qt::white);
    if (_modules.isEmpty())
        return;
    const int cells = _modules.size + 2 * kWhatsAppQrQuietModules;
    const int side = std::min(width(), height());
    const int cell = std::max(1, side / cells);
    const int drawn = cell * _modules.size;
    const int left = (width() - drawn) / 2;
    const int top = (height() - drawn) / 2;
    for (int row = 0; row < _modules.size; ++row) {
        for (int column = 0; column < _modules.size; ++column) {
            if (_modules.isDark(row, column))
                painter.fillRect(left + column * cell, top + row * cell, cell, cell, Qt::black);
        }
    }
}

} // namespace tolvik
