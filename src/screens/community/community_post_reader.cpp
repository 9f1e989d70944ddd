#include "screens/community/community_post_reader.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/community/community_delete_undo.h"
#include "screens/community/community_post_comments.h"
#include "providers/state/window_owners.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/paths/url_parts.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/community/community_badges.h"
#include "widgets/community/community_boost.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/community/community_post_card.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr char kReaderHeader[] = "part:header";
constexpr char kReaderText[] = "part:text";
constexpr char kReaderTags[] = "part:tags";
constexpr char kReaderMoney[] = "part:money";
constexpr char kReaderActions[] = "part:actions";
constexpr char kReaderFooter[] = "part:footer";

ThemedLabel* readerLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                         QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A one-pixel rule.
class ReaderRule : public QWidget
{
public:
    explicit ReaderRule(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.separator); }
};

// A row of the reader's list: its part centred, at most 680 wide.
class ReaderRowHolder : public QWidget
{
public:
    explicit ReaderRowHolder(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addStretch(1);
    }
    // `keep` are widgets the host handed in: they leave with the old part only to `owner`.
    void setPart(QWidget* part, std::initializer_list<QWidget*> keep = {}, QWidget* owner = nullptr)
    {
        auto* row = static_cast<QHBoxLayout*>(layout());
        if (_part) {
            for (QWidget* kept : keep) {
                if (kept && owner && _part->isAncestorOf(kept)) {
                    kept->hide();
                    kept->setParent(owner);
                }
            }
            row->removeWidget(_part);
            _part->hide();
            // Out of the row at once, so a lookup of the row finds only its new part.
            _part->setParent(nullptr);
            _part->deleteLater();
        }
        _part = part;
        if (!part)
            return;
        part->setParent(this);
        part->setMaximumWidth(CommunityPostReader::kContentWidth);
        row->insertWidget(1, part, 100);
        part->show();
    }
    QWidget* part() const { return _part; }

private:
    QPointer<QWidget> _part;
};

QString readerBountyError(const Json& result)
{
    if (const std::optional<QString> error = JsonRead::text(result, "error"); error && !error->isEmpty())
        return *error;
    return QStringLiteral("Failed");
}

} // namespace

class CommunityPostReader::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(CommunityPostReader& reader) : _reader(reader) {}
    QString rowKind(const QString&) const override { return QStringLiteral("part"); }
    QWidget* createRow(const QString&, QWidget* parent) override { return new ReaderRowHolder(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        auto* holder = static_cast<ReaderRowHolder*>(row);
        holder->setPart(nullptr, {_reader._nav, _reader._footer}, &_reader);
        holder->setPart(_reader.makePart(key, holder));
    }
    void unbindRow(QWidget* row, const QString&) override
    {
        static_cast<ReaderRowHolder*>(row)->setPart(nullptr, {_reader._nav, _reader._footer}, &_reader);
    }
    int estimateHeight(const QString& key, int) const override
    {
        return key.startsWith(QLatin1String(CommunityPostComments::kCommentPrefix)) ? 72 : 48;
    }

private:
    CommunityPostReader& _reader;
};

CommunityPostReader::CommunityPostReader(StateContainer& state, CommunityPost post, std::optional<QString> feedTeamId,
                                         QWidget* nav, QWidget* footer, QWidget* parent)
    : QWidget(parent), _state(&state), _given(post), _shown(std::move(post)), _feedTeamId(std::move(feedTeamId)),
      _nav(nav), _footer(footer)
{
    setObjectName(QStringLiteral("community-post-reader"));
    if (nav)
        nav->setParent(this);
    if (footer)
        footer->setParent(this);
    const std::optional<QString> me = state.read(ownUserIdProvider).state();
    _author = me && *me == _given.userId;
    _gamification = state.read(isGamificationAvailableProvider).state();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("community-reader-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);

    CommunityPostComments::Deps deps;
    deps.ownUserId = me;
    deps.context = this;
    deps.state = &state;
    deps.now = [this] { return now(); };
    _comments = new CommunityPostComments(_given.id, deps, this);
    _comments->setCommentCount(_shown.commentCount);
    connect(_comments, &CommunityPostComments::rowsChanged, this, &CommunityPostReader::refreshKeys);
    column->addWidget(_comments->box());

    AllCommunityNotifier& feed = state.read(communityFeedProvider(_feedTeamId));
    const QString id = _given.id;
    listen(select(feed, [id](const CommunityFeedState& s) { return s.postById(id); }), this,
           [this](const std::optional<CommunityPost>& held) {
               if (held)
                   showPost(*held);
           });
    connect(&feed, &AllCommunityNotifier::commentChanges, this, [this](const QString& postId) {
        if (postId == _given.id)
            _comments->load();
    });
    if (const std::optional<CommunityPost> held = feed.state().postById(id))
        _shown = *held;
    _comments->setCommentCount(_shown.commentCount);
    refreshKeys({});
    _comments->load();
}

CommunityPostReader::~CommunityPostReader()
{
    _alive.invalidate();
    // The rows go while the reader is whole: unbinding one hands the navigation and the footer back
    // to the reader, whose pointers to them would be gone once it is down to a QWidget.
    delete std::exchange(_list, nullptr);
}

void CommunityPostReader::setFixedNowForFixtures(Instant now)
{
    _fixedNow = now;
    // The parts that tell an age are made again against it.
    QStringList ages{QString::fromLatin1(kReaderHeader)};
    for (const QString& key : _comments->rowKeys()) {
        if (key.startsWith(QLatin1String(CommunityPostComments::kCommentPrefix)))
            ages << key;
    }
    _list->keysChanged(ages);
}

Instant CommunityPostReader::now() const
{
    return _state->process() ? windowClock(*_state).now() : _fixedNow;
}

void CommunityPostReader::showPost(const CommunityPost& post)
{
    const CommunityPost before = _shown;
    _shown = post;
    _comments->setCommentCount(post.commentCount);
    QStringList changed;
    if (before.title != post.title || before.body != post.body || before.authorDisplayName != post.authorDisplayName)
        changed << QString::fromLatin1(kReaderHeader) << QString::fromLatin1(kReaderText);
    if (before.tags != post.tags)
        changed << QString::fromLatin1(kReaderTags);
    if (before.bountyStatus != post.bountyStatus || before.fundingCurrentAmount != post.fundingCurrentAmount ||
        before.bountyAmount != post.bountyAmount)
        changed << QString::fromLatin1(kReaderMoney);
    if (before.likeCount != post.likeCount || before.isLikedByMe != post.isLikedByMe || before.boostCount != post.boostCount)
        changed << QString::fromLatin1(kReaderActions);
    refreshKeys(changed);
}

void CommunityPostReader::refreshKeys(const QStringList& changed)
{
    QStringList keys{QString::fromLatin1(kReaderHeader), QString::fromLatin1(kReaderText)};
    if (!_shown.tags.isEmpty())
        keys << QString::fromLatin1(kReaderTags);
    const bool money = (_gamification && _shown.postType == CommunityPostType::bounty) ||
                       _shown.postType == CommunityPostType::mission || _shown.postType == CommunityPostType::project;
    if (money)
        keys << QString::fromLatin1(kReaderMoney);
    keys << QString::fromLatin1(kReaderActions);
    keys << _comments->rowKeys();
    if (_footer)
        keys << QString::fromLatin1(kReaderFooter);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

QWidget* CommunityPostReader::makePart(const QString& key, QWidget* parent)
{
    QWidget* part = nullptr;
    if (key == QLatin1String(kReaderHeader))
        part = header();
    else if (key == QLatin1String(kReaderText))
        part = text();
    else if (key == QLatin1String(kReaderTags))
        part = tags();
    else if (key == QLatin1String(kReaderMoney))
        part = money();
    else if (key == QLatin1String(kReaderActions))
        part = actions();
    else if (key == QLatin1String(kReaderFooter)) {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 8, 0, 16);
        if (_footer) {
            column->addWidget(_footer);
            _footer->show();
        }
        part = holder;
    } else
        part = _comments->makeRow(key, nullptr);
    if (key != QLatin1String(kReaderFooter) && part->layout() == nullptr) {
        auto* wrap = new QWidget;
        auto* column = new QVBoxLayout(wrap);
        column->setContentsMargins(16, 0, 16, 0);
        column->addWidget(part);
        part = wrap;
    } else if (key != QLatin1String(kReaderFooter)) {
        QMargins m = part->layout()->contentsMargins();
        part->layout()->setContentsMargins(16, m.top(), 16, m.bottom());
    }
    (void)parent;
    if (key == QLatin1String(kReaderHeader) || key == QLatin1String(kReaderText) || key == QLatin1String(kReaderMoney))
        ++_rebuilds;
    return part;
}

QWidget* CommunityPostReader::header()
{
    auto* part = new QWidget;
    part->setObjectName(QStringLiteral("community-reader-header"));
    auto* row = new QHBoxLayout(part);
    row->setContentsMargins(16, 16, 16, 8);
    row->setSpacing(10);
    const CommunityPost& post = _shown;
    auto* author = new Pressable(part);
    author->setObjectName(QStringLiteral("community-reader-author"));
    author->setCursorOverride(Qt::PointingHandCursor);
    auto* content = new QWidget;
    auto* authorRow = new QHBoxLayout(content);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(10);
    authorRow->addWidget(new CommunityDualAvatar(post.authoredBy, post.authorAvatarUrl.value_or(QString()), post.userId,
                                                 post.authorDisplayName.value_or(QString()), content));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = readerLabel(
        post.authorDisplayName.value_or(QStringLiteral("Anonymous")),
        [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); }, [] { return currentTokens().colors.label; });
    name->setObjectName(QStringLiteral("community-reader-name"));
    names->addWidget(name);
    names->addWidget(readerLabel(post.timeAgo(now()), [] { return AppleTypography::captionStyle().toFont(); },
                                 [] { return currentTokens().ink(50); }));
    authorRow->addLayout(names);
    author->setContent(content);
    const QString userId = post.userId;
    connect(author, &Pressable::tapped, this, [this, userId] {
        if (RouterView* router = routerViewAbove(this))
            router->push(QStringLiteral("/player/") + encodeRouteId(userId));
    });
    row->addWidget(author);
    row->addStretch(1);
    row->addWidget(new CommunityPostTypeBadge(post.postType, part));
    if (_nav) {
        row->addSpacing(8);
        row->addWidget(_nav);
        _nav->show();
    }
    _more = nullptr;
    if (_author) {
        QPointer<CommunityPostReader> self(this);
        AnchoredMenuOptions options;
        options.align = MenuAlign::end;
        options.width = 256;
        _more = new AnchoredMenu(
            [](AnchoredMenuController& controller) -> QWidget* {
                auto* button = new AppIconButton(communityglyphs::kMore, QStringLiteral("More"));
                button->setObjectName(QStringLiteral("community-reader-more"));
                QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
                return button;
            },
            [self](AnchoredMenuController& controller) {
                auto* edit = new AppMenuItem(QStringLiteral("Edit"), communityglyphs::kNewPost);
                edit->setObjectName(QStringLiteral("community-reader-edit"));
                QObject::connect(edit, &AppInteraction::tapped, edit, [self, &controller] {
                    controller.close();
                    if (self)
                        self->setEditing(!self->_editing);
                });
                auto* remove = new AppMenuItem(QStringLiteral("Delete"), 0xE18E);
                remove->setObjectName(QStringLiteral("community-reader-delete"));
                QObject::connect(remove, &AppInteraction::tapped, remove, [self, &controller] {
                    controller.close();
                    if (self)
                        self->deletePost();
                });
                return QList<QWidget*>{edit, remove};
            },
            options, part);
        row->addWidget(_more);
    }
    return part;
}

QWidget* CommunityPostReader::text()
{
    auto* part = new QWidget;
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(16, 0, 16, 8);
    column->setSpacing(8);
    _titleField = _bodyField = nullptr;
    _save = nullptr;
    if (!_editing) {
        auto* title = readerLabel(_shown.title.isEmpty() ? QStringLiteral("Untitled") : _shown.title,
                                  [] { return AppleTypography::headingStyle().withWeight(600).toFont(); },
                                  [] { return currentTokens().colors.label; });
        title->setObjectName(QStringLiteral("community-reader-title"));
        title->setWordWrap(true);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(title);
        if (!_shown.body.isEmpty()) {
            auto* body = readerLabel(_shown.body, [] { return AppleTypography::bodyStyle().withLineHeight(1.5).toFont(); },
                                     [] { return currentTokens().colors.label; });
            body->setObjectName(QStringLiteral("community-reader-body"));
            body->setWordWrap(true);
            body->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(body);
        }
        return part;
    }
    _titleField = new AppInput(AppInputVariant::standard, 1, part);
    _titleField->setObjectName(QStringLiteral("community-edit-title"));
    _titleField->setLabel(QStringLiteral("Title"));
    _titleField->setText(_editTitle);
    connect(_titleField, &AppInput::textChanged, this, [this](const QString& t) { _editTitle = t; });
    column->addWidget(_titleField);
    _bodyField = new AppInput(AppInputVariant::standard, 12, part);
    _bodyField->setObjectName(QStringLiteral("community-edit-body"));
    _bodyField->setLabel(QStringLiteral("Body"));
    _bodyField->setText(_editBody);
    connect(_bodyField, &AppInput::textChanged, this, [this](const QString& t) { _editBody = t; });
    column->addWidget(_bodyField);
    auto* buttons = new QHBoxLayout;
    _save = new AppButton(QStringLiteral("Save"), part);
    _save->setObjectName(QStringLiteral("community-edit-save"));
    _save->setLoading(_saving);
    _save->setInteractionEnabled(!_saving);
    connect(_save, &AppButton::tapped, this, &CommunityPostReader::saveEdit);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), part);
    cancel->setObjectName(QStringLiteral("community-edit-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    cancel->setInteractionEnabled(!_saving);
    connect(cancel, &AppButton::tapped, this, [this] { setEditing(false); });
    buttons->addWidget(_save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return part;
}

QWidget* CommunityPostReader::tags()
{
    auto* part = new QWidget;
    auto* row = new QHBoxLayout(part);
    row->setContentsMargins(16, 0, 16, 8);
    row->setSpacing(4);
    for (const QString& tag : _shown.tags) {
        auto* chip = new CommunityPill(
            tag, [] { return CommunityPill::Colors{currentTokens().ink(60), currentTokens().ink(5)}; }, 0, true, part);
        chip->setObjectName(QStringLiteral("community-reader-tag"));
        row->addWidget(chip);
    }
    row->addStretch(1);
    return part;
}

QWidget* CommunityPostReader::money()
{
    const CommunityPost& post = _shown;
    const AppTokens& tokens = currentTokens();
    const auto currency = [&](const std::optional<QString>& key) {
        return CurrencyTheme::get(key.value_or(QStringLiteral("credits")), tokens.brightness);
    };
    CommunityMoneyLine line;
    line.boldText = true;
    line.tintPercent = 6;
    auto* part = new QWidget;
    part->setObjectName(QStringLiteral("community-reader-money"));
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(16, 4, 16, 8);
    column->setSpacing(8);
    if (post.postType == CommunityPostType::project) {
        const CurrencyThemeData data = currency(post.fundingGoalCurrency);
        line.icon = communityglyphs::kProject;
        line.color = data.color;
        line.tint = tokens.colors.accentPurple;
        line.text = QStringLiteral("Funded: ") + post.fundingProgressDisplay().value_or(QString());
        line.progress = std::clamp(post.fundingProgress(), 0.0, 1.0);
    } else if (post.postType == CommunityPostType::mission) {
        const CurrencyThemeData data = currency(post.missionPriceCurrency);
        line.icon = communityglyphs::kProject;
        line.color = data.color;
        line.tint = tokens.colors.success;
        line.text = QStringLiteral("Price: ") + post.missionPriceDisplay().value_or(QString());
        if (post.missionTimeSavedMinutes) {
            line.trailingIcon = communityglyphs::kClock;
            line.trailingText = QStringLiteral("Saves ") + QString::number(*post.missionTimeSavedMinutes) + QStringLiteral("min");
        }
    } else {
        const CurrencyThemeData data = currency(post.bountyCurrency);
        line.icon = communityglyphs::kBounty;
        line.color = data.color;
        line.tint = tokens.colors.warning;
        line.text = QStringLiteral("Bounty: ") + post.bountyRewardDisplay().value_or(QString());
        line.status = post.bountyStatus;
    }
    column->addWidget(new CommunityMoneyBar(line, part));
    if (post.postType != CommunityPostType::bounty || !post.bountyStatus)
        return part;
    const auto bountyButton = [this, part](const QString& label, const QString& action, AppButtonVariant variant) {
        auto* button = new AppButton(label, part);
        button->setObjectName(QStringLiteral("community-bounty-") + action);
        button->setVariant(variant);
        button->setLoading(_bountyAction == action);
        button->setInteractionEnabled(!_bountyAction);
        connect(button, &AppButton::tapped, this, [this, action] { runBounty(action); });
        return button;
    };
    const BountyStatus status = *post.bountyStatus;
    if (status == BountyStatus::open) {
        AppButton* claim = bountyButton(QStringLiteral("Claim Bounty"), QStringLiteral("claim"), AppButtonVariant::primary);
        claim->setIcon(communityglyphs::kBounty);
        claim->setFullWidth(true);
        column->addWidget(claim);
    } else if (status == BountyStatus::claimed || status == BountyStatus::submitted) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        AppButton* approve = bountyButton(QStringLiteral("Approve"), QStringLiteral("approve"), AppButtonVariant::primary);
        AppButton* reject = bountyButton(QStringLiteral("Reject"), QStringLiteral("reject"), AppButtonVariant::destructive);
        approve->setFullWidth(true);
        reject->setFullWidth(true);
        row->addWidget(approve, 1);
        row->addWidget(reject, 1);
        column->addLayout(row);
    }
    return part;
}

QWidget* CommunityPostReader::actions()
{
    auto* part = new QWidget;
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(8);
    column->addWidget(new ReaderRule(part));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const CommunityPost& post = _shown;
    auto* like = new Pressable(part);
    like->setObjectName(QStringLiteral("community-reader-like"));
    like->setAccessibleName(post.isLikedByMe ? QStringLiteral("Unlike post") : QStringLiteral("Like post"));
    auto* content = new QWidget;
    auto* likeRow = new QHBoxLayout(content);
    likeRow->setContentsMargins(6, 4, 6, 4);
    likeRow->setSpacing(6);
    const std::optional<QColor> liked =
        post.isLikedByMe ? std::optional<QColor>(currentTokens().colors.accentPink) : std::nullopt;
    likeRow->addWidget(new AppFilledIcon(kIconHeart, post.isLikedByMe, 20, liked, content));
    auto* count = readerLabel(QString::number(post.likeCount), [] { return AppleTypography::bodySmStyle().toFont(); },
                              [liked] { return liked.value_or(currentTokens().ink(60)); });
    count->setObjectName(QStringLiteral("community-reader-like-count"));
    likeRow->addWidget(count);
    like->setContent(content);
    connect(like, &Pressable::tapped, this, &CommunityPostReader::like);
    row->addWidget(like);
    if (_gamification) {
        QPointer<StateContainer> state(_state);
        const QString id = post.id;
        auto* boost = new CommunityBoostButton(post.boostCount,
                                               [state, id](qint64 amount) -> QCoro::Task<std::optional<QString>> {
                                                   if (!state)
                                                       co_return std::nullopt;
                                                   co_return co_await state->read(communityNotifierProvider)
                                                       .boostPost(id, amount);
                                               },
                                               part);
        row->addWidget(boost);
    }
    row->addStretch(1);
    column->addLayout(row);
    return part;
}

void CommunityPostReader::setEditing(bool editing)
{
    if (editing == _editing)
        return;
    _editing = editing;
    if (editing) {
        _editTitle = _shown.title;
        _editBody = _shown.body;
    }
    _list->keysChanged({QString::fromLatin1(kReaderText)});
}

void CommunityPostReader::saveEdit()
{
    const QString title = _editTitle.trimmed();
    const QString body = _editBody.trimmed();
    if (title.isEmpty() || _saving)
        return;
    _saving = true;
    _list->keysChanged({QString::fromLatin1(kReaderText)});
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    spawn(
        [](CommunityPostReader* self, AliveGuard alive, QPointer<SnackBarHost> snacks,
           StateContainer* state, QString id, QString body, QString title) -> QCoro::Task<void> {
            std::optional<QString> refused;
            try {
                refused = co_await state->read(communityNotifierProvider).updatePost(id, body, title);
            } catch (...) {
                if (alive) {
                    self->_saving = false;
                    self->_list->keysChanged({QString::fromLatin1(kReaderText)});
                }
                throw;
            }
            if (!alive)
                co_return;
            self->_saving = false;
            if (!refused) {
                self->_editing = false;
                if (snacks)
                    snacks->show({QStringLiteral("Post updated")});
            } else if (snacks) {
                snacks->show({*refused});
            }
            self->_list->keysChanged({QString::fromLatin1(kReaderText)});
        }(this, _alive.guard(), snacks, _state, _shown.id, body, title),
        "community: save an edit");
}

void CommunityPostReader::deletePost()
{
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    QPointer<StateContainer> state(_state);
    const CommunityPost post = _shown;
    Q_EMIT deleted();
    spawn(deletePostWithUndo(
              snacks,
              [state, post]() -> QCoro::Task<std::optional<QString>> {
                  if (!state)
                      co_return std::nullopt;
                  co_return co_await state->read(communityNotifierProvider).deletePost(post);
              },
              [state, post]() -> QCoro::Task<std::optional<QString>> {
                  if (!state)
                      co_return std::nullopt;
                  co_return co_await state->read(communityNotifierProvider).restorePost(post);
              }),
          "community: delete a post");
}

void CommunityPostReader::runBounty(const QString& action)
{
    if (_bountyAction)
        return;
    _bountyAction = action;
    _list->keysChanged({QString::fromLatin1(kReaderMoney)});
    QPointer<CommunityPostReader> self(this);
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    spawn(
        [](QPointer<CommunityPostReader> self, QPointer<SnackBarHost> snacks, StateContainer* state, QString id,
           QString action) -> QCoro::Task<void> {
            CommunityNotifier& notifier = state->read(communityNotifierProvider);
            Json result;
            if (action == QLatin1String("claim"))
                result = co_await notifier.claimBounty(id);
            else
                result = co_await notifier.completeBounty(id, action == QLatin1String("approve"));
            if (snacks) {
                if (result.is_object() && result.value("success", false) == true) {
                    // The backend's own account of the effect wins over the fixed texts.
                    const std::optional<QString> told = JsonRead::text(result, "message");
                    QString text = action == QLatin1String("claim") ? QStringLiteral("Bounty claimed!")
                                   : action == QLatin1String("approve")
                                       ? QStringLiteral("Bounty completed! +3 Influence for worker")
                                       : QStringLiteral("Bounty rejected. -5 Influence for worker");
                    if (told && !told->isEmpty())
                        text = *told;
                    snacks->show({text});
                } else {
                    snacks->show({readerBountyError(result)});
                }
            }
            if (!self)
                co_return;
            self->_bountyAction.reset();
            self->_list->keysChanged({QString::fromLatin1(kReaderMoney)});
        }(self, snacks, _state, _shown.id, action),
        "community: a bounty action");
}

void CommunityPostReader::like()
{
    spawn(_state->read(communityNotifierProvider).toggleLike(_shown), "community: like from the reader");
}

} // namespace tolvik
