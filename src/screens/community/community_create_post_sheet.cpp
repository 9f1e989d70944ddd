#include "screens/community/community_create_post_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/wallet/governance_token_notifier.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/amount_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(communityCreateLog, "tolvik.community.create")

const char* const kCommunityFixedCurrencies[] = {"time", "knowledge", "gratification", "credits", "tokens", "influence"};

// The destination line: a tinted box with an icon and a sentence.
class CommunityDestinationLine : public QWidget
{
public:
    CommunityDestinationLine(bool isPublic, QString text, QWidget* parent = nullptr)
        : QWidget(parent), _public(isPublic), _text(std::move(text))
    {
        setObjectName(QStringLiteral("post-destination"));
        setMinimumHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        repaintOnThemeChange(this);
    }
    const QString& text() const { return _text; }
    int heightForWidth(int width) const override
    {
        const QFontMetrics metrics(AppleTypography::bodySmStyle().toFont());
        return std::max(40, metrics.boundingRect(QRect(0, 0, width - 48, 1000), Qt::TextWordWrap, _text).height() + 20);
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        QColor fill = _public ? tokens.colors.warning : tokens.ink(5);
        if (_public)
            fill.setAlphaF(0.12);
        const QColor ink = _public ? tokens.colors.warning : tokens.ink(60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
        paintAppGlyph(painter, QRectF(12, (height() - 16) / 2.0, 16, 16),
                      _public ? communityglyphs::kPublic : communityglyphs::kGroup, 16, ink);
        painter.setPen(ink);
        painter.setFont(AppleTypography::bodySmStyle().toFont());
        painter.drawText(QRectF(36, 0, width() - 48, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _text);
    }

private:
    bool _public;
    QString _text;
};

ThemedLabel* communityCreateCaption(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::bodySmStyle().withWeight(600).toFont(); },
        [] { return currentTokens().colors.label; }, parent);
    return label;
}

// None for an empty field; the whole number otherwise (a run too long to hold reads as none).
std::optional<qint64> communityWholeNumber(const AmountField* field)
{
    if (!field)
        return std::nullopt;
    const QString text = field->text();
    if (text.isEmpty())
        return std::nullopt;
    const qint64 value = readAmount(text);
    if (value == 0 && text.count(QLatin1Char('0')) != text.size())
        return std::nullopt;
    return value;
}

} // namespace

QList<CommunityPostType> communityOfferedTypes(bool publicAudience, bool gamification)
{
    QList<CommunityPostType> types =
        publicAudience ? QList<CommunityPostType>{CommunityPostType::discussion, CommunityPostType::bounty,
                                                  CommunityPostType::mission, CommunityPostType::project,
                                                  CommunityPostType::job}
                       : QList<CommunityPostType>{CommunityPostType::announcement, CommunityPostType::discussion,
                                                  CommunityPostType::bounty};
    if (!gamification)
        types.removeAll(CommunityPostType::bounty);
    return types;
}

QStringList communityTagsFrom(const QString& text)
{
    QStringList tags;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

CommunityCreatePostSheet::CommunityCreatePostSheet(StateContainer& state, QList<PostAudience> audiences, QWidget* parent)
    : QWidget(parent), _state(&state), _audiences(std::move(audiences))
{
    setObjectName(QStringLiteral("community-create-post"));
    if (_audiences.isEmpty())
        _audiences.append(PostAudience{std::nullopt, QStringLiteral("The Vandry"), QStringLiteral("Everyone on Tolvik can read this"), std::nullopt});
    const QList<CommunityPostType> types = offeredTypes();
    _type = types.isEmpty() ? CommunityPostType::discussion : types.first();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new ThemedLabel(
        headingText(), [] { return AppleTypography::headingStyle().withWeight(600).toFont(); },
        [] { return currentTokens().colors.label; }, this);
    heading->setObjectName(QStringLiteral("post-heading"));
    _heading = heading;
    column->addWidget(heading);
    if (_audiences.size() >= 2) {
        QList<AppMenuField::Entry> items;
        for (int i = 0; i < _audiences.size(); ++i) {
            const PostAudience& a = _audiences[i];
            items.append({QVariant(i), a.reach ? a.label + QStringLiteral(" \u00B7 ") + *a.reach : a.label});
        }
        _audienceField = new AppMenuField(
            items, QVariant(0), [this](const QVariant& value) { pickAudience(value.toInt()); },
            QStringLiteral("Who sees this"), this);
        _audienceField->setObjectName(QStringLiteral("post-audience"));
        column->addWidget(_audienceField);
    }
    _destination = new CommunityDestinationLine(isPublic(), destinationText(), this);
    column->addWidget(_destination);

    column->addWidget(communityCreateCaption(QStringLiteral("Post Type"), this));
    _typeChips = new FilterPillRow(this);
    _typeChips->setObjectName(QStringLiteral("post-types"));
    _typeChips->setAnimationsEnabled(false);
    connect(_typeChips, &FilterPillRow::valueChosen, this,
            [this](const QVariant& value) { pickType(CommunityPostType(value.toInt())); });
    column->addWidget(_typeChips);

    const CommunityPostDraftText draft = state.read(communityPostDraftProvider).state();
    const auto writeDraft = [this] {
        _state->read(communityPostDraftProvider).setState(CommunityPostDraftText{_title->text(), _body->text()});
    };
    _title = new AppInput(AppInputVariant::standard, 1, this);
    _title->setObjectName(QStringLiteral("post-title"));
    _title->setLabel(QStringLiteral("Title"));
    _title->setText(draft.title);
    column->addWidget(_title);
    _body = new AppInput(AppInputVariant::standard, 4, this);
    _body->setObjectName(QStringLiteral("post-body"));
    _body->setLabel(QStringLiteral("Body"));
    _body->setText(draft.body);
    column->addWidget(_body);
    connect(_title, &AppInput::textChanged, this, writeDraft);
    connect(_body, &AppInput::textChanged, this, writeDraft);
    _tags = new AppInput(AppInputVariant::standard, 1, this);
    _tags->setObjectName(QStringLiteral("post-tags"));
    _tags->setLabel(QStringLiteral("Tags (comma-separated)"));
    _tags->setHintText(QStringLiteral("design, research, hiring"));
    column->addWidget(_tags);

    _money = new QWidget(this);
    _moneyColumn = new QVBoxLayout(_money);
    _moneyColumn->setContentsMargins(0, 0, 0, 0);
    _moneyColumn->setSpacing(8);
    column->addWidget(_money);

    _post = new AppButton(isPublic() ? QStringLiteral("Post publicly") : QStringLiteral("Post"), this);
    _post->setObjectName(QStringLiteral("post-submit"));
    _post->setFullWidth(true);
    connect(_post, &AppButton::tapped, this, &CommunityCreatePostSheet::submit);
    column->addWidget(_post);
    rebuildTypeDependent();
}

CommunityCreatePostSheet::~CommunityCreatePostSheet()
{
    _alive.invalidate();
}

const PostAudience& CommunityCreatePostSheet::audience() const
{
    return _audienceIndex >= 0 && _audienceIndex < _audiences.size() ? _audiences[_audienceIndex] : _audiences.first();
}

QList<CommunityPostType> CommunityCreatePostSheet::offeredTypes() const
{
    return communityOfferedTypes(isPublic(), _state->read(isGamificationAvailableProvider).state());
}

QString CommunityCreatePostSheet::headingText() const
{
    return isPublic() ? QStringLiteral("Post to The Vandry") : QStringLiteral("New post");
}

QString CommunityCreatePostSheet::destinationText() const
{
    return isPublic() ? QStringLiteral("Posting publicly to The Vandry - anyone on Tolvik can see this.")
                      : audience().explanation + QStringLiteral(".");
}

void CommunityCreatePostSheet::pickAudience(int index)
{
    _audienceIndex = index;
    const QList<CommunityPostType> types = offeredTypes();
    if (!types.contains(_type) && !types.isEmpty())
        _type = types.first();
    static_cast<ThemedLabel*>(_heading)->setText(headingText());
    auto* line = new CommunityDestinationLine(isPublic(), destinationText(), this);
    delete layout()->replaceWidget(_destination, line);
    _destination->hide();
    _destination->deleteLater();
    _destination = line;
    if (!_submitting)
        _post->setLabel(isPublic() ? QStringLiteral("Post publicly") : QStringLiteral("Post"));
    rebuildTypeDependent();
}

void CommunityCreatePostSheet::pickType(CommunityPostType type)
{
    if (!offeredTypes().contains(type) || type == _type)
        return;
    _type = type;
    rebuildTypeDependent();
}

void CommunityCreatePostSheet::rebuildTypeDependent()
{
    QList<FilterPill> pills;
    for (CommunityPostType type : offeredTypes())
        pills.append(FilterPill{QVariant(int(type)), communityPostTypeLabel(type), std::nullopt, nullptr, std::nullopt, {}, {}});
    // The value first: the pills are drawn with it.
    _typeChips->setValue(QVariant(int(_type)));
    _typeChips->setPills(pills);

    while (QLayoutItem* item = _moneyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _bountyAmount = _missionPrice = _missionMinutes = _fundingGoal = nullptr;
    const bool gamification = _state->read(isGamificationAvailableProvider).state();
    if (_type == CommunityPostType::bounty && gamification) {
        _bountyAmount = new AmountField;
        _bountyAmount->setObjectName(QStringLiteral("post-bounty-amount"));
        _moneyColumn->addWidget(currencySection(QStringLiteral("Bounty Reward"), _bountyCurrency, {_bountyAmount},
                                                {QStringLiteral("Amount")}));
    } else if (_type == CommunityPostType::mission && gamification) {
        _missionPrice = new AmountField;
        _missionPrice->setObjectName(QStringLiteral("post-mission-price"));
        _missionMinutes = new AmountField;
        _missionMinutes->setObjectName(QStringLiteral("post-mission-minutes"));
        _moneyColumn->addWidget(currencySection(QStringLiteral("Mission Price"), _missionCurrency,
                                                {_missionPrice, _missionMinutes},
                                                {QStringLiteral("Price"), QStringLiteral("Time Saved (minutes)")}));
    } else if (_type == CommunityPostType::project) {
        _fundingGoal = new AmountField;
        _fundingGoal->setObjectName(QStringLiteral("post-funding-goal"));
        _moneyColumn->addWidget(currencySection(QStringLiteral("Funding Goal"), _fundingCurrency, {_fundingGoal},
                                                {QStringLiteral("Goal")}));
    }
    _money->setVisible(_moneyColumn->count() > 0);
}

QWidget* CommunityCreatePostSheet::currencySection(const QString& heading, QString& currency, QList<AmountField*> fields,
                                                   const QList<QString>& labels)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(communityCreateCaption(heading, section));
    QStringList keys;
    for (const char* key : kCommunityFixedCurrencies)
        keys << QString::fromLatin1(key);
    const GovernanceTokensView tokens = _state->read(governanceTokensProvider).state();
    for (const GovernanceToken& token : tokens.tokens) {
        if (!keys.contains(token.tokenKey))
            keys << token.tokenKey;
    }
    const CurrencyTokenTable table(tokens.tokens);
    QList<AppMenuField::Entry> items;
    for (const QString& key : keys)
        items.append({QVariant(key), CurrencyTheme::display(key, table).name});
    if (!keys.contains(currency))
        currency = QStringLiteral("credits");
    QString* chosen = &currency;
    auto* menu = new AppMenuField(
        items, QVariant(currency), [chosen](const QVariant& value) { *chosen = value.toString(); },
        QStringLiteral("Currency"), section);
    menu->setObjectName(QStringLiteral("post-currency"));
    // Each option carries the currency's icon in its colour.
    for (int i = 0; i < keys.size(); ++i) {
        const CurrencyThemeData data = CurrencyTheme::get(keys[i], currentTokens().brightness, table);
        QPixmap icon(16, 16);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        paintAppGlyph(painter, QRectF(0, 0, 16, 16), data.icon, 16, data.color);
        painter.end();
        menu->comboBox()->setItemIcon(i, QIcon(icon));
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(menu, 1);
    fields.first()->setParent(section);
    fields.first()->setLabel(labels.first());
    row->addWidget(fields.first(), 1);
    column->addLayout(row);
    for (int i = 1; i < fields.size(); ++i) {
        fields[i]->setParent(section);
        fields[i]->setLabel(labels[i]);
        column->addWidget(fields[i]);
    }
    return section;
}

void CommunityCreatePostSheet::submit()
{
    const QString title = _title->text().trimmed();
    if (title.isEmpty() || _submitting)
        return;
    _submitting = true;
    _post->setLoading(true);
    _post->setInteractionEnabled(false);
    CommunityPostDraft draft;
    draft.title = title;
    draft.body = _body->text().trimmed();
    draft.tags = communityTagsFrom(_tags->text());
    draft.teamId = audience().teamId;
    draft.postType = _type;
    const bool gamification = _state->read(isGamificationAvailableProvider).state();
    if (gamification && _type == CommunityPostType::bounty) {
        draft.bountyCurrency = _bountyCurrency;
        draft.bountyAmount = communityWholeNumber(_bountyAmount);
    }
    if (gamification && _type == CommunityPostType::mission) {
        draft.missionPriceCurrency = _missionCurrency;
        draft.missionPriceAmount = communityWholeNumber(_missionPrice);
        draft.missionTimeSavedMinutes = communityWholeNumber(_missionMinutes);
    }
    if (_type == CommunityPostType::project) {
        draft.fundingGoalCurrency = _fundingCurrency;
        draft.fundingGoalAmount = communityWholeNumber(_fundingGoal);
    }
    spawn(runSubmit(std::move(draft)), "community: create a post");
}

QCoro::Task<void> CommunityCreatePostSheet::runSubmit(CommunityPostDraft draft)
{
    const AliveGuard alive = _alive.guard();
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    StateContainer* state = _state;
    CommunityNotifier& notifier = state->read(communityNotifierProvider);
    std::optional<CommunityPost> post;
    bool failed = false;
    try {
        post = co_await notifier.createPost(std::move(draft));
    } catch (...) {
        // An answer that is not a post: the sheet ends submitting and keeps the fields.
        logCaughtFailure(communityCreateLog(), "creating a post");
        failed = true;
    }
    if (!alive)
        co_return;
    if (!post) {
        _submitting = false;
        _post->setLoading(false);
        _post->setInteractionEnabled(true);
        const std::optional<QString> error = failed ? std::nullopt : state->read(communityNotifierProvider).state().error;
        if (snacks)
            snacks->show({error.value_or(QStringLiteral("Couldn't post. Try again."))});
        co_return;
    }
    state->read(communityPostDraftProvider).setState(CommunityPostDraftText{});
    Q_EMIT created(*post);
}

} // namespace tolvik
