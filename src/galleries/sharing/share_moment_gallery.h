#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// The sent moment over a plain window: "sending", "sent" (several targets),
// "checking" (rewards on), "awarded" and "explained".
class ShareMomentGallery : public QWidget
{
public:
    explicit ShareMomentGallery(const QString& look, QWidget* parent = nullptr);
};

} // namespace tolvik
