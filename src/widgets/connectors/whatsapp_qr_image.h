#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

namespace tolvik {

// The modules of a QR code: `size` rows of `size` dark (true) or light cells.
struct WhatsAppQrModules
{
    int size = 0;
    QVector<bool> dark;

    bool isDark(int row, int column) const { return dark.at(row * size + column); }
    bool isEmpty() const { return size == 0; }
};

// Encodes the text as bytes at medium error correction; empty when it cannot.
WhatsAppQrModules encodeWhatsAppQr(const QString& text);

// The pairing code as a QR image, painted module by module on white with a
// quiet zone, so any phone camera reads it in either theme.
class WhatsAppQrImage : public QWidget
{
public:
    explicit WhatsAppQrImage(QWidget* parent = nullptr);

    void setCode(const QString& code);
    QString code() const { return _code; }
    const WhatsAppQrModules& modules() const { return _modules; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _code;
    WhatsAppQrModules _modules;
};

} // namespace tolvik
