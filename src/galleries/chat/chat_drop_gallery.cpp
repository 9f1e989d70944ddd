#include "galleries/chat/chat_drop_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/tasks/store/task_mirrors.h"
#include "screens/chat/room_mirror_notice.h"
#include "widgets/chat/room_chrome/chat_drop_overlay.h"
#include "widgets/chat/composer/composer_controls.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The pane keeps the overlay over all but its header bar, as the room screen does.
class ChatDropGalleryPane : public QWidget
{
public:
    ChatDropGalleryPane()
    {
        setObjectName(QStringLiteral("chat_drop_gallery"));
        resize(900, 640);
        setAutoFillBackground(true);
        QPalette ground = palette();
        ground.setColor(QPalette::Window, currentTokens().color(ColorRole::Surface));
        setPalette(ground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        auto* title = new QLabel(QStringLiteral("ENG-12 · Checkout redesign"), this);
        title->setTextFormat(Qt::PlainText);
        column->addWidget(title);
        for (const char* line : {"Ada: The new flow is live on staging.", "Bob: Totals look right now.",
                                 "Ada: I'll attach the screenshots."}) {
            auto* row = new QLabel(QString::fromUtf8(line), this);
            row->setTextFormat(Qt::PlainText);
            column->addWidget(row);
        }
        column->addStretch(1);
        auto* notice = new ComposerNotice(this);
        notice->setNotice(mirroredTaskRoomNotice(
            TaskSource{QStringLiteral("linear"), QStringLiteral("ENG-12"), std::nullopt}, true));
        column->addWidget(notice);
        _overlay = new ChatDropOverlay(this);
        _overlay->setDragging(true);
        _overlay->settle();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        _overlay->setGeometry(0, ChatDropOverlay::kTopOffset, width(), height() - ChatDropOverlay::kTopOffset);
    }

private:
    ChatDropOverlay* _overlay = nullptr;
};

} // namespace

std::unique_ptr<QWidget> createChatDropGallery()
{
    return std::make_unique<ChatDropGalleryPane>();
}

} // namespace tolvik
