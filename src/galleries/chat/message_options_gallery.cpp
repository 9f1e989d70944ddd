#include "galleries/chat/message_options_gallery.h"

#include "galleries/kit/gallery_backdrop.h"
#include "widgets/chat/actions/message_options_sheet.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

class MessageOptionsGalleryPane : public GalleryBackdrop
{
public:
    MessageOptionsGalleryPane()
    {
        setObjectName(QStringLiteral("message_options_gallery"));
        resize(900, 640);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(320, 24, 24, 24);
        addConversationLines(column, {"Ada: The new flow is live on staging.", "Bob: [photo] checkout.jpg",
                                      "Ada: Totals look right now.", "You: Shipping it after lunch."});
        column->addStretch(1);
        hostOverlays();
    }

protected:
    void afterShown() override
    {
        if (!_opened)
            openSheet();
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
