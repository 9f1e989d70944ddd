#include "widgets/chat/actions/poll_votes_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/poll_rules.h"
#include "models/chat/messages/poll_store.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/chat/room_chrome/chat_page_route.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPollVotesBackGlyph = 0xE06E;

QWidget* pollVotesSectionHead(const PollVotersOption& option, const TextTheme& theme, const AppTokens& tokens)
{
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("pollVotesSection"));
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(16, 16, 16, 4);
    line->addWidget(chatPlainLabel(option.text, theme.titleSmall.withWeight(700), tokens.colors.label), 1);
    line->addWidget(chatPlainLabel(QString::number(option.voters.size()), theme.bodyMedium.withWeight(600),
                                   tokens.colors.secondaryLabel));
    return head;
}

QWidget* pollVoterTile(const PollVoter& voter, const TextTheme& theme, const AppTokens& tokens, const Instant& now)
{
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
    return tile;
}

QWidget* pollVotesDivider(const AppTokens& tokens)
{
    auto* divider = new QWidget;
    divider->setFixedHeight(8);
    auto* line = new QWidget(divider);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tokens.colors.separator);
    line->setPalette(palette);
    line->setGeometry(0, 4, 4000, 1);
    return divider;
}

} // namespace

// What one row of the list shows: the count line, an option's head, its "No votes yet", a voter or a divider.
struct PollVotesItem
{
    enum class Kind { header, head, none, voter, divider };
    Kind kind = Kind::voter;
    qsizetype option = -1;
    qsizetype voter = -1;
};

// Rows are built afresh for the key they show; only those on screen exist.
class PollVotesScreen::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(PollVotesScreen& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget*) override
    {
        const qsizetype at = _owner._itemAt.value(key, -1);
        if (at < 0 || !_owner._voters)
            return nullptr;
        ++_owner._binds;
        const PollVotesItem item = _items().at(at);
        const AppTokens& tokens = currentTokens();
        const TextTheme theme = AppleTypography::createTextTheme(tokens.brightness);
        const PollVoters& voters = *_owner._voters;
        switch (item.kind) {
        case PollVotesItem::Kind::header: {
            QLabel* header = chatPlainLabel(pollVotesHeader(voters.voterCount, voters.memberCount),
                                            theme.titleMedium.withWeight(600), tokens.colors.label);
            header->setObjectName(QStringLiteral("pollVotesHeader"));
            header->setContentsMargins(16, 16, 16, 8);
            return header;
        }
        case PollVotesItem::Kind::head:
            return pollVotesSectionHead(voters.options.at(item.option), theme, tokens);
        case PollVotesItem::Kind::none: {
            QLabel* none = chatPlainLabel(QStringLiteral("No votes yet"), theme.bodySmall, tokens.colors.secondaryLabel);
            none->setContentsMargins(16, 4, 16, 8);
            return none;
        }
        case PollVotesItem::Kind::voter:
            return pollVoterTile(voters.options.at(item.option).voters.at(item.voter), theme, tokens,
                                 Clock::instance().now());
        case PollVotesItem::Kind::divider:
            return pollVotesDivider(tokens);
        }
        return nullptr;
    }

    // The divider is a fixed 8 points with no layout to tell it.
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        const qsizetype at = _owner._itemAt.value(key, -1);
        if (at >= 0 && _items().at(at).kind == PollVotesItem::Kind::divider)
            return 8;
        return HeldRowsDelegate::measureRow(row, key, width);
    }

    int estimateHeight(const QString& key, int) const override
    {
        const qsizetype at = _owner._itemAt.value(key, -1);
        if (at < 0)
            return 1;
        switch (_items().at(at).kind) {
        case PollVotesItem::Kind::header: return 48;
        case PollVotesItem::Kind::head: return 44;
        case PollVotesItem::Kind::none: return 30;
        case PollVotesItem::Kind::voter: return 44;
        case PollVotesItem::Kind::divider: return 8;
        }
        return 44;
    }

private:
    const QList<PollVotesItem>& _items() const { return *_owner._items; }

    PollVotesScreen& _owner;
};

struct PollVotesScreenOps
{
    static QCoro::Task<void> load(QPointer<PollVotesScreen> self, std::shared_ptr<PollStore> polls, QString pollId)
    {
        // A failure shows as "Could not load votes." below.
        std::optional<PollVoters> voters = (co_await polls->voters(pollId)).value;
        if (!self)
            co_return;
        self->_voters = std::move(voters);
        self->_load = self->_voters ? PollVotesScreen::Load::loaded : PollVotesScreen::Load::failed;
        self->rebuild();
        Q_EMIT self->loadFinished();
    }
};

PollVotesScreen::PollVotesScreen(QString pollId, std::shared_ptr<PollStore> polls, QWidget* parent)
    : QWidget(parent), _pollId(std::move(pollId)), _service(std::move(polls))
{
    buildFrame();
    spawn(PollVotesScreenOps::load(QPointer<PollVotesScreen>(this), _service, _pollId), "poll voters");
}

PollVotesScreen::PollVotesScreen(PollVoters voters, QWidget* parent)
    : QWidget(parent), _load(Load::loaded), _voters(std::move(voters))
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
    _list = nullptr;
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
        // One virtual list for the count line and every option's voters.
        auto items = std::make_shared<QList<PollVotesItem>>();
        QStringList keys;
        QHash<QString, qsizetype> at;
        const auto add = [&](QString key, PollVotesItem item) {
            if (at.contains(key))
                return;
            at.insert(key, items->size());
            keys << key;
            items->append(item);
        };
        add(QStringLiteral("header"), {PollVotesItem::Kind::header});
        for (qsizetype o = 0; o < _voters->options.size(); ++o) {
            const PollVotersOption& option = _voters->options.at(o);
            const QString prefix = QStringLiteral("o%1:").arg(o);
            add(prefix + QStringLiteral("head"), {PollVotesItem::Kind::head, o});
            if (option.voters.isEmpty())
                add(prefix + QStringLiteral("none"), {PollVotesItem::Kind::none, o});
            for (qsizetype v = 0; v < option.voters.size(); ++v)
                add(prefix + QStringLiteral("v:") + option.voters.at(v).userId, {PollVotesItem::Kind::voter, o, v});
            add(prefix + QStringLiteral("divider"), {PollVotesItem::Kind::divider, o});
        }
        _items = std::move(items);
        _itemAt = std::move(at);
        _list = new KeyedList;
        _list->setObjectName(QStringLiteral("pollVotesList"));
        _list->setFrameShape(QFrame::NoFrame);
        _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _list->setDelegate(std::make_unique<Rows>(*this));
        _list->setKeys(keys);
        _body->addWidget(_list, 1);
        break;
    }
    }
}

} // namespace tolvik
