#pragma once

#include "models/notifications/alert_frame.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tolvik {

struct AlertPictureConfig
{
    QString pictureUrl;
    QString senderName;
    QString senderId;
    QString personId;         // set only when the sender is a person
    bool showsNobody = false; // the alert comes from the product itself
};

// The picture of an alert frame: its person, its sender's name and key.
AlertPictureConfig alertPictureConfigOf(const AlertFrame& frame);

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
