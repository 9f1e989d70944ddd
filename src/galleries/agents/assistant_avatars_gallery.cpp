#include "galleries/agents/assistant_avatars_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "widgets/assistant/assistant_avatar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

class AssistantAvatarsGallery final : public QWidget
{
public:
    AssistantAvatarsGallery()
    {
        setObjectName(QStringLiteral("assistantAvatarsGallery"));
        auto* page = new QVBoxLayout(this);
        page->setContentsMargins(24, 24, 24, 24);
        page->setSpacing(12);
        const auto row = [page](const QString& title) {
            return galleryCaptionedRow(page, title, 12, Qt::AlignLeft | Qt::AlignVCenter);
        };
        QHBoxLayout* general = row(QStringLiteral("General assistant"));
        for (int size : {28, 32, 40, 88})
            general->addWidget(new AssistantAvatar(size, std::nullopt, std::nullopt));
        QHBoxLayout* seeded = row(QStringLiteral("Purpose-built agents"));
        for (const char* seed : {"agent-research", "agent-sales", "agent-cleanup", "agent-review", "agent-support"})
            seeded->addWidget(new AssistantAvatar(40, QString::fromLatin1(seed), std::nullopt));
        QHBoxLayout* empty = row(QStringLiteral("Empty photo address"));
        empty->addWidget(new AssistantAvatar(40, std::nullopt, QString()));
        empty->addWidget(new AssistantAvatar(40, QStringLiteral("agent-research"), QString()));
        page->addStretch();
        resize(480, 320);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.popover);
    }
};

} // namespace

std::unique_ptr<QWidget> makeAssistantAvatarsGallery()
{
    return std::make_unique<AssistantAvatarsGallery>();
}

} // namespace tolvik
