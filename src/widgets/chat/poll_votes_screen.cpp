#include "widgets/chat/poll_votes_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/poll_rules.h"
#include "services/chat/poll_service.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/chat_page_route.h"
#include "widgets/chat/chat_plain_label.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPollVotesBackGlyph = 0xE06E;

QWidget* pollVotesSection(const PollVotersOption& option, const TextTheme& theme, const AppTokens& tokens)
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("pollVotesSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 16, 16, 4);
    head->addWidget(chatPlainLabel(option.text, theme.titleSmall.withWeight(700), tokens.colors.label), 1);
    head->addWidget(chatPlainLabel(QString::number(option.voters.size()), theme.bodyMedium.withWeight(600),
                                   tokens.colors.secondaryLabel));
    column->addLayout(head);
    if (option.voters.isEmpty()) {
        QLabel* none = chatPlainLabel(QStringLiteral("No votes yet"), theme.bodySmall, tokens.colors.secondaryLabel);
        none->setContentsMargins(16, 4, 16, 8);
        column->addWidget(none);
    }
    const Instant now = Clock::instance().now();
    for (const PollVoter& voter : option.voters) {
        auto* tile = new QWidget;
        tile->setObjectName(QStringLiteral("pollVoterTile"));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 4, 16, 4);
        row->setSpacing(12);
        PersonAvatarConfig avatar;
        avatar.id = voter.userId;
        avatar.name = voter.name;
        avatar.avatarUrl = voter.avatarUrl.value_or(QString());
        avatar.diameter = 36;
        row->addWidget(new PersonAvatar(avatar));
        PersonNameConfig name;
        name.id = voter.userId;
        name.name = voter.name;
        row->addWidget(new PersonName(name), 1);
        QLabel* ago = chatPlainLabel(pollVoteAgo(now, voter.votedAt), theme.bodySmall, tokens.colors.secondaryLabel);
        ago->setObjectName(QStringLiteral("pollVoteAgo"));
        ago->setWordWrap(false);
        row->addWidget(ago);
        column->addWidget(tile);
    }
    auto* divider = new QWidget;
    divider->setFixedHeight(8);
    auto* line = new QWidget(divider);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tokens.colors.separator);
    line->setPalette(palette);
    line->setGeometry(0, 4, 4000, 1);
    column->addWidget(divider);
    return section;
}

} // namespace

struct PollVotesScreenOps
{
    static QCoro::Task<void> load(QPointer<PollVotesScreen> self, PollService* service, QString pollId)
    {
        std::optional<PollVoters> voters;
        try {
            voters = co_await service->getVoters(pollId);
        } catch (...) {
            // Shown as "Could not load votes." below.
        }
        if (!self)
            co_return;
        self->_voters = std::move(voters);
        self->_load = self->_voters ? PollVotesScreen::Load::loaded : PollVotesScreen::Load::failed;
        self->rebuild();
        Q_EMIT self->loadFinished();
    }
};

PollVotesScreen::PollVotesScreen(QString pollId, PollService* service, QWidget* parent)
    : QWidget(parent), _pollId(std::move(pollId)), _service(service ? service : &PollService::instance())
{
    buildFrame();
    spawn(PollVotesScreenOps::load(QPointer<PollVotesScreen>(this), _service, _pollId), "poll voters");
}

PollVotesScreen::PollVotesScreen(PollVoters voters, QWidget* parent)
    : QWidget(parent), _service(nullptr), _load(Load::loaded), _voters(std::move(voters))
{
    buildFrame();
}

void PollVotesScreen::buildFrame()
{
    setObjectName(QStringLiteral("pollVotesScreen"));
    _body = buildChatPageFrame(this, kPollVotesBackGlyph, QStringLiteral("Back"), QStringLiteral("pollVotesBack"),
                               QStringLiteral("Votes"), [this] { closeChatPage(this); });
    rebuild();
}

PollVotesScreen::~PollVotesScreen() = default;

void PollVotesScreen::rebuild()
{
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = AppleTypography::createTextTheme(tokens.brightness);
    switch (_load) {
    case Load::failed: {
        QLabel* failed = chatPlainLabel(QStringLiteral("Could not load votes."), theme.bodyMedium, tokens.colors.label);
        failed->setObjectName(QStringLiteral("pollVotesFailed"));
        failed->setAlignment(Qt::AlignCenter);
        failed->setContentsMargins(24, 24, 24, 24);
        _body->addWidget(failed);
        _body->addStretch(1);
        break;
    }
    case Load::loading:
        _body->addStretch(1);
        _body->addWidget(new AppSpinner, 0, Qt::AlignCenter);
        _body->addStretch(1);
        break;
    case Load::loaded: {
        QLabel* header = chatPlainLabel(pollVotesHeader(_voters->voterCount, _voters->memberCount),
                                        theme.titleMedium.withWeight(600), tokens.colors.label);
        header->setObjectName(QStringLiteral("pollVotesHeader"));
        header->setContentsMargins(16, 16, 16, 8);
        _body->addWidget(header);
        for (const PollVotersOption& option : _voters->options)
            _body->addWidget(pollVotesSection(option, theme, tokens));
        _body->addStretch(1);
        break;
    }
    }
}

} // namespace tolvik
