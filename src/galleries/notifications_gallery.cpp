#include "galleries/notifications_gallery.h"

#include "widgets/alerts/banner_reply_window.h"

#include <QPlainTextEdit>

namespace tolvik {

std::unique_ptr<QWidget> createBannerReplyGallery()
{
    auto window = std::make_unique<BannerReplyWindow>();
    window->editor()->setPlainText(QStringLiteral("On my way, five minutes."));
    return window;
}

} // namespace tolvik
