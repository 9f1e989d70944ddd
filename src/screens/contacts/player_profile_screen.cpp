#include "screens/contacts/player_profile_screen.h"

#include "core/layout/main_columns.h"
#include "core/text/display_names.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "providers/contacts/commendation_providers.h"
#include "providers/contacts/contact_request_send.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/paths/url_parts.h"
#include "utils/time/iso_time.h"
#include "widgets/common/discard_layout_items.h"
#include "screens/contacts/commendation_sheet.h"
#include "screens/contacts/contact_request_panel.h"
#include "widgets/feature_layout/panel_header_row.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/people/skill_tag.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kProfileBackGlyph = 0xE048;       // arrow-left
constexpr char32_t kProfileFullscreenGlyph = 0xE113; // maximize-2
constexpr char32_t kProfileTasksGlyph = 0xE07C;      // check-circle
constexpr char32_t kProfileCommendGlyph = 0xE04F;    // award
constexpr char32_t kProfileStarGlyph = 0xE176;       // star
constexpr char32_t kProfileSkillsGlyph = 0xE412;     // sparkles
constexpr char32_t kProfileTeamsGlyph = 0xE1A4;      // users
constexpr char32_t kProfileTrophyGlyph = 0xE373;     // trophy
constexpr char32_t kProfileConnectGlyph = 0xE1A2;    // user-plus
constexpr int kProfileCommendationsShown = 10;

ThemedLabel* profileText(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                         QWidget* parent)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* profileEmptyState(const QString& text, char32_t glyph, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("profileEmptyState"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    line->addWidget(new GlyphLabel(glyph, 16, [] { return currentTokens().ink(40); }, row));
    auto* label = profileText(
        text,
        [] {
            QFont font = AppleTypography::bodySmStyle().toFont();
            font.setItalic(true);
            return font;
        },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, row);
    label->setObjectName(QStringLiteral("profileEmptyText"));
    label->setWordWrap(true);
    line->addWidget(label, 1);
    return row;
}

// A rounded, lightly filled and bordered card.
class ProfileCard : public QWidget
{
public:
    explicit ProfileCard(QWidget* parent, bool gradient = false) : QWidget(parent), _gradient(gradient) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_gradient) {
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            QColor from = tokens.colors.mePrimary;
            QColor to = tokens.colors.meSecondary;
            from.setAlphaF(0.22);
            to.setAlphaF(0.22);
            fill.setColorAt(0, from);
            fill.setColorAt(1, to);
            painter.setBrush(fill);
        } else {
            painter.setBrush(tokens.ink(3));
        }
        painter.setPen(QPen(tokens.ink(8), 1));
        painter.drawRoundedRect(box, tokens.spacing.cardBorderRadius, tokens.spacing.cardBorderRadius);
    }

private:
    bool _gradient;
};

QWidget* profileSection(const QString& key, const QString& title, char32_t glyph, QWidget* content, QWidget* parent)
{
    auto* card = new ProfileCard(parent);
    card->setObjectName(QStringLiteral("profileSection_") + key);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new GlyphLabel(glyph, 16, [] { return currentTokens().ink(60); }, card));
    auto* label = profileText(
        title, [] { return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::subhead()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, card);
    label->setObjectName(QStringLiteral("profileSectionTitle"));
    header->addWidget(label, 1);
    column->addLayout(header);
    content->setParent(card);
    column->addWidget(content);
    return card;
}

QWidget* profileStatCard(const QString& key, char32_t glyph, QColor iconColor, const QString& value,
                         const QString& label, QWidget* parent)
{
    auto* card = new ProfileCard(parent);
    card->setObjectName(QStringLiteral("profileStat_") + key);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(new GlyphLabel(glyph, 20, [iconColor] { return iconColor; }, card), 0, Qt::AlignHCenter);
    auto* number = profileText(
        value, [] { return AppleTypography::role(AppleTypography::bold(), AppFontSizes::headingLg()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, card);
    number->setObjectName(QStringLiteral("profileStatValue"));
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    auto* caption = profileText(
        label, [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, card);
    caption->setObjectName(QStringLiteral("profileStatLabel"));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return card;
}

} // namespace

PlayerProfileScreen::PlayerProfileScreen(StateContainer& state, QString userId, bool fullscreen, QWidget* parent)
    : QWidget(parent), _state(state), _userId(std::move(userId)), _fullscreen(fullscreen)
{
    setObjectName(fullscreen ? QStringLiteral("playerProfileScreenFull") : QStringLiteral("playerProfileScreen"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    watch();
    render();
}

PlayerProfileScreen::~PlayerProfileScreen()
{
    if (_fullscreen || !_sidebarCaptured || !_navigation)
        return;
    // Given back after this screen is gone, as the frame settles.
    QPointer<NavigationNotifier> navigation = _navigation;
    const bool visible = _sidebarWasVisible;
    QTimer::singleShot(0, navigation, [navigation, visible] {
        if (navigation && !navigation->isDisposed())
            navigation->setSecondarySidebarVisible(visible);
    });
}

void PlayerProfileScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Laid over the whole window, the page keeps clear of the rail that floats over it.
    const QWidget* rail = window() ? window()->findChild<QWidget*>(QStringLiteral("primaryRail")) : nullptr;
    _column->setContentsMargins(rail && rail->isVisible() ? static_cast<int>(kRailStripWidth) : 0, 0, 0, 0);
    if (_fullscreen || _sidebarCaptured)
        return;
    _sidebarCaptured = true;
    NavigationNotifier& navigation = _state.read(navigationProvider);
    _navigation = &navigation;
    _sidebarWasVisible = navigation.state().isSecondarySidebarVisible;
    navigation.setSecondarySidebarVisible(false);
}

bool PlayerProfileScreen::isOwnProfile() const
{
    const std::optional<QString> own = _state.read(ownUserIdProvider).state();
    return own && *own == _userId;
}

void PlayerProfileScreen::watch()
{
    // A holder that is invalidated (after a commendation) is read anew.
    const auto queueRender = [this](const auto&) {
        _renderLater.request();
    };
    const auto follow = [this, queueRender](StateNotifierBase& holder) {
        connect(&holder, &StateNotifierBase::changed, this, [queueRender] { queueRender(0); });
        connect(&holder, &StateNotifierBase::disposing, this, [this, queueRender] {
            QTimer::singleShot(0, this, [this, queueRender] {
                watch();
                queueRender(0);
            });
        });
    };
    for (StateNotifierBase* holder : std::initializer_list<StateNotifierBase*>{
             &_state.read(playerProfileProvider(_userId)), &_state.read(basicUserProvider(_userId)),
             &_state.read(commendationsProvider(_userId)), &_state.read(isGamificationAvailableProvider),
             &_state.read(ownUserIdProvider)}) {
        disconnect(holder, nullptr, this, nullptr);
        follow(*holder);
    }
}

QString PlayerProfileScreen::displayName() const
{
    const auto& profile = _state.read(playerProfileProvider(_userId)).state();
    if (profile.value && *profile.value && (*profile.value)->displayName()
        && !(*profile.value)->displayName()->isEmpty())
        return *(*profile.value)->displayName();
    const auto& basic = _state.read(basicUserProvider(_userId)).state();
    if (basic.value && *basic.value && !(*basic.value)->displayName.isEmpty())
        return (*basic.value)->displayName;
    return QStringLiteral("Player");
}

QString PlayerProfileScreen::formatMemberSince(const QDateTime& date)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(months[date.date().month() - 1]) + QLatin1Char(' ')
           + QString::number(date.date().year());
}

QString PlayerProfileScreen::teamLocation(const QString& teamId)
{
    return QStringLiteral("/teams/") + encodeRouteId(teamId);
}

RouterView* PlayerProfileScreen::router() const
{
    QWidget* window = this->window();
    return window ? window->findChild<RouterView*>() : nullptr;
}

void PlayerProfileScreen::back()
{
    RouterView* view = router();
    if (view && view->canPop())
        view->pop();
}

QWidget* PlayerProfileScreen::buildFrame(QWidget* content, bool withBack, bool withFullscreen)
{
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget*> actions;
    if (withFullscreen && !_fullscreen) {
        auto* full = new AppIconButton(kProfileFullscreenGlyph, QStringLiteral("Open fullscreen"));
        full->setObjectName(QStringLiteral("profileOpenFullscreen"));
        QPointer<PlayerProfileScreen> self(this);
        connect(full, &AppInteraction::tapped, this, [self] {
            if (!self)
                return;
            if (RouterView* view = self->router())
                view->push(QStringLiteral("/player/") + encodeRouteId(self->_userId) + QStringLiteral("?fullscreen=1"));
        });
        actions.append(full);
    }
    auto* titleRow = new QWidget(frame);
    auto* titleLine = new QHBoxLayout(titleRow);
    titleLine->setContentsMargins(8, 0, 0, 0);
    titleLine->setSpacing(4);
    if (withBack || _fullscreen) {
        auto* backButton = new AppIconButton(kProfileBackGlyph, QStringLiteral("Back"), titleRow);
        backButton->setObjectName(QStringLiteral("profileBack"));
        connect(backButton, &AppInteraction::tapped, this, [this] { back(); });
        titleLine->addWidget(backButton);
    }
    auto* header = new PanelHeaderRow(_title, nullptr, actions, false, titleRow);
    header->setObjectName(QStringLiteral("profileHeader"));
    titleLine->addWidget(header, 1);
    column->addWidget(titleRow);
    content->setParent(frame);
    column->addWidget(content, 1);
    return frame;
}

void PlayerProfileScreen::render()
{
    discardLayoutItems(_column);
    const auto& profile = _state.read(playerProfileProvider(_userId)).state();
    if (profile.isLoading && !profile.hasValue()) {
        _title = QStringLiteral("Player Profile");
        auto* centre = new QWidget;
        auto* box = new QVBoxLayout(centre);
        auto* spinner = new AppSpinner(AppSpinnerSize::md, centre);
        spinner->setObjectName(QStringLiteral("profileLoading"));
        box->addWidget(spinner, 0, Qt::AlignCenter);
        _column->addWidget(buildFrame(centre, false, true));
        return;
    }
    if (profile.error && !profile.hasValue()) {
        _title = QStringLiteral("Player Profile");
        auto* text = profileText(
            QStringLiteral("Error loading profile: ") + *profile.error,
            [] { return AppleTypography::bodyStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, nullptr);
        text->setObjectName(QStringLiteral("profileError"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        _column->addWidget(buildFrame(text, true, true));
        return;
    }
    _title = displayName();
    _column->addWidget(buildFrame(buildLoaded(), true, true));
}

QWidget* PlayerProfileScreen::buildLoaded()
{
    const auto& loaded = _state.read(playerProfileProvider(_userId)).state();
    const std::optional<PlayerProfile> profile = loaded.value ? *loaded.value : std::nullopt;
    const auto& basicState = _state.read(basicUserProvider(_userId)).state();
    const std::optional<User> basic = basicState.value ? *basicState.value : std::nullopt;
    const QString name = displayName();
    const bool own = isOwnProfile();
    const AppTokens& tokens = currentTokens();
    QPointer<PlayerProfileScreen> self(this);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(20, 20, 20, 140);
    auto* body = new QWidget(page);
    body->setMaximumWidth(720);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    centring->addWidget(body, 1000, Qt::AlignTop);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);

    // Hero card.
    auto* hero = new ProfileCard(body, true);
    hero->setObjectName(QStringLiteral("profileHero"));
    auto* heroLine = new QHBoxLayout(hero);
    heroLine->setContentsMargins(20, 20, 20, 20);
    heroLine->setSpacing(16);
    PersonAvatarConfig avatar;
    avatar.name = name;
    avatar.id = _userId;
    avatar.avatarUrl = profile && profile->avatarUrl() ? *profile->avatarUrl()
                                                       : (basic && basic->avatarUrl ? *basic->avatarUrl : QString());
    avatar.diameter = 72;
    heroLine->addWidget(new PersonAvatar(avatar, hero));
    auto* heroTexts = new QVBoxLayout;
    heroTexts->setSpacing(4);
    PersonNameConfig personName;
    personName.name = name;
    personName.id = _userId;
    personName.style = AppleTypography::role(AppleTypography::bold(), AppFontSizes::headingXl());
    auto* nameLabel = new PersonName(personName, hero);
    nameLabel->setObjectName(QStringLiteral("profileName"));
    heroTexts->addWidget(nameLabel);
    if (basic && basic->createdAt) {
        auto* since = profileText(
            QStringLiteral("Member since ") + formatMemberSince(toDateTime(*basic->createdAt, QTimeZone::utc())),
            [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, hero);
        since->setObjectName(QStringLiteral("profileMemberSince"));
        heroTexts->addWidget(since);
    }
    heroTexts->addStretch(1);
    heroLine->addLayout(heroTexts, 1);
    column->addWidget(hero);

    if (profile && !profile->isBasic()) {
        // Stats.
        auto* stats = new QWidget(body);
        stats->setObjectName(QStringLiteral("profileStats"));
        auto* statsLine = new QHBoxLayout(stats);
        statsLine->setContentsMargins(0, 0, 0, 0);
        statsLine->setSpacing(10);
        const QString tasksLabel = ThemePackRegistry::instance().current().navLabels().tasks.plural
                                   + QStringLiteral(" completed");
        statsLine->addWidget(profileStatCard(QStringLiteral("tasks"), kProfileTasksGlyph, tokens.colors.mePrimary,
                                             QString::number(profile->taskCount()), tasksLabel, stats),
                             1);
        if (_state.read(isGamificationAvailableProvider).state()) {
            statsLine->addWidget(profileStatCard(QStringLiteral("commends"), kProfileCommendGlyph,
                                                 tokens.colors.accentAmber,
                                                 QString::number(profile->commendationCount()),
                                                 QStringLiteral("Commends"), stats),
                                 1);
            const QString rating = profile->avgRating() > 0 ? QString::number(profile->avgRating(), 'f', 1)
                                                            : QStringLiteral("None");
            statsLine->addWidget(profileStatCard(QStringLiteral("rating"), kProfileStarGlyph, tokens.colors.success,
                                                 rating, QStringLiteral("Rating"), stats),
                                 1);
        }
        column->addWidget(stats);

        // Skills: the human ones only.
        QWidget* skills = nullptr;
        if (profile->humanSkills().isEmpty()) {
            skills = profileEmptyState(QStringLiteral("No skills yet"), kProfileSkillsGlyph, nullptr);
        } else {
            auto* wrap = new WrapRow(6);
            wrap->fillWidth(200);
            for (const PlayerSkill& skill : profile->humanSkills())
                wrap->add(new SkillTag(skill.skillName));
            skills = wrap;
        }
        column->addWidget(profileSection(QStringLiteral("skills"), QStringLiteral("Skills"), kProfileSkillsGlyph,
                                         skills, body));

        if (!profile->teams().isEmpty()) {
            auto* strip = new QScrollArea;
            strip->setFrameShape(QFrame::NoFrame);
            strip->setFixedHeight(80);
            strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            strip->viewport()->setAutoFillBackground(false);
            auto* chips = new QWidget;
            auto* chipLine = new QHBoxLayout(chips);
            chipLine->setContentsMargins(0, 0, 0, 0);
            chipLine->setSpacing(8);
            for (const ProfileTeam& team : profile->teams()) {
                auto* chip = new Pressable(chips);
                chip->setObjectName(QStringLiteral("profileTeam_") + team.id);
                chip->setFixedWidth(110);
                chip->setCursorOverride(Qt::PointingHandCursor);
                auto* chipContent = new QWidget;
                auto* chipColumn = new QVBoxLayout(chipContent);
                chipColumn->setContentsMargins(6, 6, 6, 6);
                chipColumn->setSpacing(2);
                InitialAvatarConfig picture;
                picture.size = 28;
                picture.name = team.name;
                picture.photoUrl = team.avatarUrl.value_or(QString());
                chipColumn->addWidget(new InitialAvatar(picture, chipContent), 0, Qt::AlignHCenter);
                auto* teamName = profileText(
                    team.name, [] { return AppleTypography::bodySmStyle().toFont(); },
                    [] { return currentTokens().color(ColorRole::TextPrimary); }, chipContent);
                teamName->setAlignment(Qt::AlignHCenter);
                teamName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                chipColumn->addWidget(teamName);
                auto* role = profileText(
                    team.role, [] { return AppleTypography::captionStyle().toFont(); },
                    [] { return currentTokens().color(ColorRole::TextSecondary); }, chipContent);
                role->setAlignment(Qt::AlignHCenter);
                chipColumn->addWidget(role);
                chip->setContent(chipContent);
                const QString location = teamLocation(team.id);
                connect(chip, &AppInteraction::tapped, this, [self, location] {
                    if (!self)
                        return;
                    if (RouterView* view = self->router())
                        view->push(location);
                });
                chipLine->addWidget(chip);
            }
            chipLine->addStretch(1);
            strip->setWidget(chips);
            strip->setWidgetResizable(true);
            chips->setAutoFillBackground(false);
            column->addWidget(profileSection(QStringLiteral("teams"),
                                             own ? QStringLiteral("Teams") : QStringLiteral("Teams in common"),
                                             kProfileTeamsGlyph, strip, body));
        }
    } else if (profile) {
        column->addWidget(profileEmptyState(QStringLiteral("Share a team or room with ") + name
                                                + QStringLiteral(" to see more"),
                                            kProfileTeamsGlyph, body));
    }

    // Commendations.
    const auto& commendations = _state.read(commendationsProvider(_userId)).state();
    QWidget* listBody = nullptr;
    if (commendations.isLoading && !commendations.hasValue()) {
        listBody = new AppSpinner(AppSpinnerSize::md);
    } else if (commendations.error && !commendations.hasValue()) {
        listBody = profileText(
            QStringLiteral("Failed to load commendations"), [] { return AppleTypography::bodySmStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::Error); }, nullptr);
        listBody->setObjectName(QStringLiteral("profileCommendationsFailed"));
    } else if (!commendations.value || commendations.value->isEmpty()) {
        listBody = profileEmptyState(own ? QStringLiteral("Earn commendations by helping others")
                                         : QStringLiteral("No commendations yet"),
                                     kProfileTrophyGlyph, nullptr);
    } else {
        listBody = new QWidget;
        auto* list = new QVBoxLayout(listBody);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        for (const Commendation& commendation : commendations.value->mid(0, kProfileCommendationsShown)) {
            auto* card = new ProfileCard(listBody);
            card->setObjectName(QStringLiteral("profileCommendation_") + commendation.id);
            auto* cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(12, 10, 12, 10);
            cardColumn->setSpacing(6);
            auto* top = new QHBoxLayout;
            top->setSpacing(8);
            PersonAvatarConfig author;
            author.name = commendation.authorDisplayName.value_or(QStringLiteral("?"));
            author.id = commendation.authorUserId.value_or(QString());
            author.avatarUrl = commendation.authorAvatarUrl.value_or(QString());
            author.diameter = 28;
            top->addWidget(new PersonAvatar(author, card));
            PersonNameConfig authorName;
            authorName.name = commendation.authorDisplayName.value_or(QStringLiteral("Anonymous"));
            authorName.id = commendation.authorUserId.value_or(QString());
            top->addWidget(new PersonName(authorName, card), 1);
            for (int star = 1; star <= 5; ++star) {
                const bool lit = star <= commendation.rating;
                auto* icon = new GlyphLabel(kProfileStarGlyph, 14, [lit] {
                    return lit ? currentTokens().colors.accentAmber : currentTokens().ink(25);
                }, card);
                icon->setObjectName(lit ? QStringLiteral("profileStarLit") : QStringLiteral("profileStarMuted"));
                top->addWidget(icon);
            }
            cardColumn->addLayout(top);
            if (commendation.reviewText && !commendation.reviewText->isEmpty()) {
                auto* review = profileText(
                    *commendation.reviewText, [] { return AppleTypography::bodySmStyle().toFont(); },
                    [] { return currentTokens().color(ColorRole::TextPrimary); }, card);
                review->setWordWrap(true);
                cardColumn->addWidget(review);
            }
            list->addWidget(card);
        }
    }
    column->addWidget(profileSection(QStringLiteral("commendations"), QStringLiteral("Commendations"),
                                     kProfileCommendGlyph, listBody, body));

    // Actions on someone else's profile, also without a profile.
    if (!own) {
        auto* actions = new QWidget(body);
        actions->setObjectName(QStringLiteral("profileActions"));
        auto* line = new QHBoxLayout(actions);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* connectButton = new AppButton(QStringLiteral("Connect"), actions);
        connectButton->setObjectName(QStringLiteral("profileConnect"));
        connectButton->setVariant(AppButtonVariant::primary);
        connectButton->setIcon(kProfileConnectGlyph);
        connectButton->setFullWidth(true);
        const QString pretty = prettyDisplayName(profile && profile->displayName() ? *profile->displayName()
                                                                                   : QString());
        connect(connectButton, &AppInteraction::tapped, this, [self, pretty] {
            if (self)
                spawn(showContactRequestPanel(self, pretty, self->_userId, contactRequestSendFor(self->_state)),
                      "profile connect");
        });
        auto* commendButton = new AppButton(QStringLiteral("Commend"), actions);
        commendButton->setObjectName(QStringLiteral("profileCommend"));
        commendButton->setVariant(AppButtonVariant::outline);
        commendButton->setIcon(kProfileCommendGlyph);
        commendButton->setFullWidth(true);
        connect(commendButton, &AppInteraction::tapped, this, [self] {
            if (self)
                spawn(CommendationSheet::show(self, self->_state, self->_userId), "profile commend");
        });
        line->addWidget(connectButton, 1);
        line->addWidget(commendButton, 1);
        column->addWidget(actions);
    }
    column->addStretch(1);
    return scroll;
}

} // namespace tolvik
