#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tolvik {

// One of seven colours for an alert sender: FNV-1a (32-bit) of the key's UTF-8
// bytes, modulo 7.
QColor alertPictureColor(const QString& key);

struct AlertPictureConfig
{
    QString pictureUrl;
    QString senderName;
    QString senderId;
    QString personId;         // set only when the sender is a person
    bool showsNobody = false; // the alert comes from the product itself
};

// The 40-point picture of an in-app alert with the product's logo as a small
// badge at its bottom right; an alert from the product shows only the logo.
class AlertPictureAvatar : public QWidget
{
public:
    explicit AlertPictureAvatar(AlertPictureConfig config, QWidget* parent = nullptr);
    ~AlertPictureAvatar() override;

    // The person's avatar or the sender's initials; null for the product itself.
    QWidget* picture() const { return _picture; }
    bool hasBadge() const { return _badge != nullptr; }

    // The logo asset, or a drawn stand-in when the asset is not bundled.
    static QPixmap logo(int side);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlertPictureConfig _config;
    QWidget* _picture = nullptr;
    QWidget* _badge = nullptr;
};

} // namespace tolvik
