#include "galleries/shell/notifications_gallery.h"

#include "widgets/alerts/banner_reply_window.h"

#include <QPlainTextEdit>

namespace tolvik {

std::unique_ptr<QWidget> createBannerReplyGallery()
{
    auto window = std::make_unique<BannerReplyWindow>(QStringLiteral("chat:r1:m1:t1:demo"), 7);
    window->editor()->setPlainText(QStringLiteral("On my way, five minutes."));
    return window;
}

} // namespace tolvik
