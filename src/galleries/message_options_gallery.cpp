#include "galleries/message_options_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/message_options_sheet.h"
#include "widgets/common/overlay_host.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

class MessageOptionsGalleryPane : public QWidget
{
public:
    MessageOptionsGalleryPane()
    {
        setObjectName(QStringLiteral("message_options_gallery"));
        resize(900, 640);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(320, 24, 24, 24);
        for (const char* line : {"Ada: The new flow is live on staging.", "Bob: [photo] checkout.jpg",
                                 "Ada: Totals look right now.", "You: Shipping it after lunch."}) {
            auto* row = new QLabel(QString::fromUtf8(line), this);
            row->setTextFormat(Qt::PlainText);
            column->addWidget(row);
        }
        column->addStretch(1);
        connect(&ThemeController::instance(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
        // Last, so it stacks above the content.
        new OverlayHost(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        QPointer<MessageOptionsGalleryPane> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->_opened)
                self->openSheet();
        });
    }

private:
    void openSheet()
    {
        _opened = true;
        MessageOptionsRequest request;
        request.message.id = QStringLiteral("gallery-photo");
        request.message.senderId = QStringLiteral("bob");
        request.message.messageType = MessageType::image;
        request.message.fileUrl = QStringLiteral("https://files.example/checkout.jpg");
        request.message.content = QStringLiteral("https://example.com/checkout");
        request.anchorGlobal = mapToGlobal(QPoint(400, 60));
        MessageOptionsActions& a = request.actions;
        const auto none = [](const ChatMessage&) {};
        a.reactionEmojis = [] {
            return QStringList{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                               QStringLiteral("😮"), QStringLiteral("🙏"), QStringLiteral("👏")};
        };
        a.replyInThread = none;
        a.forward = none;
        a.share = none;
        a.saveToDownloads = none;
        a.openFullscreen = none;
        MessageOptionsSheet::open(this, std::move(request), 240);
    }

    bool _opened = false;
};

} // namespace

std::unique_ptr<QWidget> createMessageOptionsGallery()
{
    return std::make_unique<MessageOptionsGalleryPane>();
}

} // namespace tolvik
