#include "galleries/sharing/share_moment_gallery.h"

#include "services/dashboard/knowledge_reward_service.h"
#include "widgets/chat_list/chat_list_row.h"
#include "screens/forwarding/share_sent_moment.h"

namespace tolvik {

ShareMomentGallery::ShareMomentGallery(const QString& look, QWidget* parent) : QWidget(parent)
{
    resize(720, 520);
    ShareSentMoment::Inputs inputs;
    ChatListAvatarConfig avatar;
    avatar.initial = QStringLiteral("A");
    inputs.avatar = new ChatListAvatar(avatar);
    inputs.name = QStringLiteral("Ann");
    inputs.moreCount = look == QStringLiteral("sent") ? 2 : 0;
    inputs.rewards = look != QStringLiteral("sending") && look != QStringLiteral("sent");
    inputs.animationsOff = true;
    auto* moment = new ShareSentMoment(std::move(inputs), this);
    if (look != QStringLiteral("sending"))
        moment->deliver(QStringList{QStringLiteral("m1")});
    if (look == QStringLiteral("awarded"))
        moment->settle({KnowledgeRewardStatus::Awarded, 5, std::nullopt, false});
    if (look == QStringLiteral("explained"))
        moment->settle({KnowledgeRewardStatus::AlreadyShared, 0, std::nullopt, true});
}

} // namespace tolvik
