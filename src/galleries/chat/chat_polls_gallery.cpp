#include "galleries/chat/chat_polls_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "screens/chat/views/room/create_poll_screen.h"
#include "widgets/chat/media/media_analysis_status.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/chat/actions/poll_bubble.h"
#include "widgets/chat/actions/poll_votes_screen.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/layout/window_buttons_inset.h"
#include "widgets/ui/text/app_input.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

void chatPollsGalleryGround(QWidget* page, QSize size)
{
    page->resize(size);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    page->setPalette(palette);
}

Poll chatPollsGalleryPoll(bool multiple)
{
    Poll poll;
    poll.id = QStringLiteral("poll-1");
    poll.question = multiple ? QStringLiteral("Which days suit the offsite?") : QStringLiteral("Where do we eat on Friday?");
    poll.allowMultiple = multiple;
    const QStringList texts = multiple ? QStringList{"Monday", "Wednesday", "Friday"}
                                       : QStringList{"Pizza by the river", "Noodle bar", "Salad place"};
    const QList<QStringList> voters{{"u1", "u2", "u3", "u4"}, {"u5", "u6"}, {}};
    for (int i = 0; i < texts.size(); ++i) {
        PollOption option;
        option.id = QStringLiteral("o%1").arg(i);
        option.text = texts[i];
        option.position = i;
        option.voters = voters[i];
        option.voteCount = voters[i].size();
        poll.options.append(option);
    }
    poll.myVotes = multiple ? QStringList{"o0", "o1"} : QStringList{"o0"};
    poll.totalVotes = 6;
    poll.voterCount = 6;
    return poll;
}

QList<ChatParticipant> chatPollsGalleryPeople()
{
    QList<ChatParticipant> people;
    const QStringList names{"Ann Lee", "Bo Berg", "Cy Moss", "Di Park", "Ed Vale", "Flo Reed"};
    for (int i = 0; i < names.size(); ++i) {
        ChatParticipant person;
        person.id = QStringLiteral("u%1").arg(i + 1);
        person.name = names[i];
        people.append(person);
    }
    return people;
}

PollBubble* chatPollsGalleryBubble(std::optional<Poll> poll, bool unavailable, std::optional<QColor> color = {})
{
    ChatMessage message;
    message.id = QStringLiteral("m-poll");
    message.messageType = MessageType::poll;
    message.content = QStringLiteral("Where do we eat on Friday?");
    PollBubbleEnv env;
    env.participants = chatPollsGalleryPeople();
    env.color = std::move(color);
    env.fixedPoll = std::move(poll);
    env.fixedUnavailable = unavailable;
    auto* bubble = new PollBubble(message, std::move(env));
    bubble->setFixedSize(PollBubble::kMaxWidth, bubble->heightForWidth(PollBubble::kMaxWidth));
    return bubble;
}

// An own message's bubble behind a poll drawn in its ink.
class ChatPollsGalleryOwnBubble final : public QWidget
{
public:
    explicit ChatPollsGalleryOwnBubble(QWidget* content)
    {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(12, 10, 12, 10);
        box->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().bubbleUser());
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

std::unique_ptr<QWidget> createChatPollsGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("chatPollsGallery"));
    chatPollsGalleryGround(page.get(), {1200, 760});
    auto* row = new QHBoxLayout(page.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);

    auto* bubbles = new QVBoxLayout;
    bubbles->setSpacing(28);
    bubbles->addWidget(chatPollsGalleryBubble(chatPollsGalleryPoll(false), false));
    bubbles->addWidget(new ChatPollsGalleryOwnBubble(
        chatPollsGalleryBubble(chatPollsGalleryPoll(true), false, QColor(Qt::white))));
    bubbles->addWidget(chatPollsGalleryBubble(std::nullopt, true));
    bubbles->addWidget(chatPollsGalleryBubble(std::nullopt, false));
    bubbles->addStretch(1);
    row->addLayout(bubbles);

    PollVoters voters;
    voters.voterCount = 3;
    voters.memberCount = 7;
    const Instant now = Clock::instance().now();
    PollVotersOption first{QStringLiteral("o0"), QStringLiteral("Pizza by the river"), {}};
    first.voters.append(PollVoter{QStringLiteral("u1"), QStringLiteral("Ann Lee"), std::nullopt, now.plusMillis(-30'000)});
    first.voters.append(
        PollVoter{QStringLiteral("u2"), QStringLiteral("Bo Berg"), std::nullopt, now.plusMillis(-61LL * 60'000)});
    PollVotersOption second{QStringLiteral("o1"), QStringLiteral("Noodle bar"), {}};
    second.voters.append(
        PollVoter{QStringLiteral("u3"), QStringLiteral("Cy Moss"), std::nullopt, now.plusMillis(-13LL * 86'400'000)});
    voters.options = {first, second, PollVotersOption{QStringLiteral("o2"), QStringLiteral("Salad place"), {}}};
    auto* votes = new PollVotesScreen(voters);
    votes->setFixedWidth(380);
    row->addWidget(votes);

    auto* sheet = new NativeEmojiSheet;
    sheet->setFixedSize(360, 320);
    row->addWidget(sheet, 0, Qt::AlignBottom);
    return page;
}

std::unique_ptr<QWidget> createChatCreatePollGallery()
{
    auto* screen = new CreatePollScreen(QStringLiteral("room"), std::nullopt, {});
    screen->questionField()->setText(QStringLiteral("Where do we eat on Friday?"));
    screen->optionFields().at(0)->setText(QStringLiteral("Pizza by the river"));
    screen->optionFields().at(1)->setText(QStringLiteral("Noodle bar"));
    auto page = std::make_unique<MacOsWindowButtonsInset>(screen);
    page->setObjectName(QStringLiteral("chatCreatePollGallery"));
    chatPollsGalleryGround(page.get(), {520, 720});
    return page;
}

std::unique_ptr<QWidget> createChatQuestionFieldsGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("chatQuestionFieldsGallery"));
    chatPollsGalleryGround(page.get(), {1200, 860});
    auto* grid = new QHBoxLayout(page.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(32);
    const Json questions = Json::array({
        {{"question", "Which plan should we take?"},
         {"header", "Plan"},
         {"options", Json::array({{{"label", "Ship Friday"}, {"description", "Review on Thursday"}},
                                  {{"label", "Wait a week"}}})}},
        {{"question", "What should the note say?"}, {"kind", "text"}, {"placeholder", "A sentence or two"}},
        {{"question", "How many seats?"}, {"kind", "number"}, {"min", 1}, {"max", 20}, {"unit", "seats"}},
        {{"question", "Which day?"}, {"kind", "date"}},
        {{"question", "When do we meet?"}, {"kind", "datetime"}},
        {{"question", "How sure are you?"}, {"kind", "scale"}, {"min", 1}, {"max", 5},
         {"min_label", "Not at all"}, {"max_label", "Very"}},
    });
    // A card holds at most four questions: two cards of three.
    QList<QuestionCardQuestion> parsed;
    for (int half = 0; half < 2; ++half) {
        Json some = Json::array();
        for (int i = half * 3; i < half * 3 + 3; ++i)
            some.push_back(questions[size_t(i)]);
        if (const auto card = QuestionCardPreview::tryParse(Json{{"type", "question"}, {"questions", some}}))
            parsed += card->questions;
    }
    const QList<QuestionAnswerDraft> drafts{
        {{QStringLiteral("Ship Friday")}, {}, {}}, {}, {{}, {}, QStringLiteral("25")},
        {{}, {}, QStringLiteral("2026-03-04")}, {}, {{}, {}, QStringLiteral("4")}};
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(20);
    right->setSpacing(20);
    for (int i = 0; i < parsed.size(); ++i)
        (i < 3 ? left : right)->addWidget(new QuestionPageBody(parsed[i], drafts.value(i), true, false));
    auto* pager = new QHBoxLayout;
    pager->addWidget(new CardHeaderTag(QStringLiteral("Plan")), 0, Qt::AlignVCenter);
    pager->addStretch(1);
    pager->addWidget(new CardPagerButton(0xE06E, QStringLiteral("Previous question"), {}));
    pager->addWidget(new CardPagerButton(0xE06F, QStringLiteral("Next question"), [] {}));
    left->insertLayout(0, pager);
    left->addStretch(1);

    const MediaAnalysisLabels labels{QStringLiteral("Wendo is watching…"), QStringLiteral("Couldn't analyse")};
    right->addWidget(new MediaAnalysisStatus(true, false, labels));
    right->addWidget(new MediaAnalysisStatus(false, true, labels, []() -> QCoro::Task<void> { co_return; }));
    MediaAnalysisResultCard::Inputs result;
    result.icon = 0xE412;
    result.title = QStringLiteral("Wendo");
    result.summary = QStringLiteral("A walk through the new onboarding flow, about two minutes.");
    result.detailsLabel = QStringLiteral("Wendo's notes");
    result.details = QStringLiteral("## Steps\n- Sign in\n- Pick a workspace\n- Invite the team");
    auto* card2 = new MediaAnalysisResultCard(result);
    card2->toggleDetails();
    right->addWidget(new MediaAnalysisStatus(false, false, labels, {}, card2));
    right->addStretch(1);
    grid->addLayout(left, 1);
    grid->addLayout(right, 1);
    return page;
}

} // namespace tolvik
