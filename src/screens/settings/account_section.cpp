#include "screens/settings/account_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/client_update/update_feed_provider.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/spawn.h"
#include "screens/settings/capture_engine_card.h"
#include "widgets/common/discard_layout_items.h"
#include "screens/settings/connectors/github_username_card.h"
#include "screens/settings/embeds/embed_links_block.h"
#include "widgets/embeds/embed_links_section.h"
#include "screens/settings/ai/ai_usage_card.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/wrap_row.h"
#include "screens/wallet/currency_balances_binding.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace account_section_detail {

constexpr int kAccountAvatarSize = 80;
constexpr char32_t kAccountUserGlyph = 0xE19F;    // user
constexpr char32_t kAccountRemoveGlyph = 0xE1B2;  // x
constexpr char32_t kAccountPlusGlyph = 0xE13D;    // plus
constexpr char32_t kAccountInfoGlyph = 0xE0F9;    // info
constexpr char32_t kAccountChevronGlyph = 0xE06F; // chevron-right

QColor accountMuted(const AppTokens& tokens)
{
    return tokens.ink(50);
}

// A compact chip: the label and a control that removes it.
class AccountSkillChip : public QWidget
{
public:
    AccountSkillChip(const QString& label, std::function<void()> onRemove, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 3, 4, 3);
        line->setSpacing(2);
        auto* text = new SettingsText(label, SettingsText::Role::caption, {}, this);
        text->setWordWrap(false);
        line->addWidget(text);
        auto* remove = new AppIconButton(kAccountRemoveGlyph, QStringLiteral("Remove"), this);
        remove->setObjectName(QStringLiteral("skill-remove"));
        remove->setBoxSize(20);
        remove->setIconSize(12);
        QObject::connect(remove, &AppInteraction::tapped, this, [onRemove] {
            if (onRemove)
                onRemove();
        });
        line->addWidget(remove);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(8));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
};

// A row that runs its action when clicked (when it has one).
class AccountTapRow : public QWidget
{
public:
    explicit AccountTapRow(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// Keeps a wrapping row as tall as its width needs (the scroll column does not ask).
class AccountWrapHeight : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* row = static_cast<WrapRow*>(watched);
            const int needed = row->heightForWidth(row->width());
            if (row->minimumHeight() != needed)
                row->setMinimumHeight(needed);
        }
        return false;
    }
};

// A wrapping row that takes the width it is given and the height that needs.
WrapRow* accountWrapRow(QWidget* parent)
{
    auto* row = new WrapRow(6, parent);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    row->installEventFilter(new AccountWrapHeight(row));
    return row;
}

} // namespace account_section_detail

struct AccountSection::Run
{
    static QCoro::Task<void> saveName(QPointer<AccountSection> self, QString name, OwnProfileEdits edits,
                                      QPointer<StateContainer> state, QPointer<AuthNotifier> authState,
                                      QPointer<UserCacheNotifier> cache)
    {
        bool saved = false;
        QString failure;
        try {
            std::optional<User> updated = co_await edits.updateUser(displayNameBody(name));
            if (!updated) {
                // The backend kept the old name: nothing else is written.
                failure = QStringLiteral("Failed to update user");
            } else {
                if (state)
                    co_await tellSignInProfile(*state, name, std::nullopt, false);
                if (authState)
                    authState->updateCurrentUser(*updated);
                if (cache)
                    cache->upsert(*updated);
                saved = true;
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
        self->_savingName = false;
        if (self->_nameSave) {
            self->_nameSave->setLoading(false);
            self->_nameSave->setInteractionEnabled(true);
        }
        if (saved)
            self->note(QStringLiteral("Display name updated"));
        else
            self->note(QStringLiteral("Failed to update display name: ") + failure, true);
    }

    static QCoro::Task<void> uploadAvatar(QPointer<AccountSection> self, QString file, OwnProfileEdits edits,
                                          QPointer<StateContainer> state, QPointer<AuthNotifier> authState,
                                          QPointer<UserCacheNotifier> cache)
    {
        try {
            const QString url = co_await edits.uploadAvatar(file);
            if (state)
                co_await tellSignInProfile(*state, std::nullopt, url, false);
            std::optional<User> current = authState ? authState->state().user : std::nullopt;
            if (current) {
                const User copy = current->copyWith(url);
                authState->updateCurrentUser(copy);
                if (cache)
                    cache->upsert(copy);
            }
            if (self) {
                self->_shownAvatarUrl = url;
                self->_pickedImage.reset();
                self->note(QStringLiteral("Avatar updated"));
            }
        } catch (const std::exception& error) {
            // The picked photo stays on screen.
            if (self)
                self->note(QStringLiteral("Failed to update avatar: ") + QString::fromUtf8(error.what()), true);
        }
        if (!self)
            co_return;
        self->_uploading = false;
        self->renderAvatar();
    }

    static QCoro::Task<void> loadSkills(QPointer<AccountSection> self, OwnProfileEdits edits)
    {
        std::optional<QStringList> loaded;
        QString failure;
        try {
            loaded = co_await edits.mySkills();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
        self->_skillsLoading = false;
        if (loaded) {
            self->_skills = *loaded;
            self->_skillsLoaded = true;
            self->_skillsError.reset();
        } else {
            self->_skillsError = failure;
        }
        self->renderSkills();
    }

    static QCoro::Task<void> saveSkills(QPointer<AccountSection> self, QStringList skills, OwnProfileEdits edits)
    {
        const bool saved = co_await edits.updateSkills(skills);
        if (!self)
            co_return;
        self->_savingSkills = false;
        self->note(saved ? QStringLiteral("Skills updated") : QStringLiteral("Failed to update skills"), !saved);
        self->renderSkills();
    }
};

AccountSection::AccountSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _options(std::move(options))
{
    setObjectName(QStringLiteral("account-section"));
    _options.fillDefaults(state, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    const std::optional<User> user = signedInUser();
    _lastStoredName = user ? std::optional<QString>(user->displayName) : std::nullopt;
    _lastStoredAvatar = user ? user->avatarUrl : std::nullopt;
    _shownAvatarUrl = user ? user->avatarUrl.value_or(QString()) : QString();
    build();
    if (_nameField)
        _nameField->setText(user ? user->displayName : QString());
    if (_options.previewUser) {
        _skills = _options.previewSkills;
        _skillsLoading = false;
        _skillsLoaded = true;
        renderSkills();
        loadVersionInfo();
        return;
    }
    followStoredIdentity();
    if (user) {
        loadVersionInfo();
        loadSkills();
    }
}

AccountSection::~AccountSection() = default;

const QStringList& AccountSection::suggestedSkills()
{
    static const QStringList suggestions{
        QStringLiteral("developer"), QStringLiteral("designer"),        QStringLiteral("tester"),
        QStringLiteral("writer"),    QStringLiteral("product_manager"), QStringLiteral("manager"),
        QStringLiteral("founder"),   QStringLiteral("researcher"),      QStringLiteral("marketer"),
    };
    return suggestions;
}

QString AccountSection::formatSkill(const QString& skill)
{
    QStringList parts = skill.split(QLatin1Char('_'));
    for (QString& part : parts) {
        if (!part.isEmpty())
            part[0] = part[0].toUpper();
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<User> AccountSection::signedInUser() const
{
    return accountPageUser(_state, _options.previewUser);
}

void AccountSection::note(const QString& text, bool error)
{
    if (_options.note)
        _options.note(text, error, 4000);
}

void AccountSection::addGroup(const QString& heading, QWidget* content)
{
    auto* holder = _column->parentWidget();
    _column->addWidget(new SectionLabel(heading, SectionLabelDensity::panel, std::nullopt, holder));
    _column->addWidget(new SettingsCard(content, holder));
    _column->addSpacing(12);
}

void AccountSection::build()
{
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _nameField = nullptr;
    const std::optional<User> user = signedInUser();
    if (!user) {
        auto* text = new SettingsText(QStringLiteral("No user found"), SettingsText::Role::body, {}, this);
        text->setObjectName(QStringLiteral("account-no-user"));
        text->setAlignment(Qt::AlignCenter);
        _content = text;
        layout()->addWidget(_content);
        return;
    }

    const auto [scroll, holder] = accountPageScroll(this);
    scroll->setObjectName(QStringLiteral("account-scroll"));
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);

    addGroup(QStringLiteral("PROFILE"), buildProfileCard());
    addGroup(QStringLiteral("DISPLAY NAME"), buildDisplayNameCard());
    _column->addWidget(new GitHubUsernameCard(_state, user->id, QStringLiteral("GITHUB USERNAME"), holder));
    _column->addSpacing(12);
    addGroup(QStringLiteral("SKILLS"), buildSkillsCard());
    addGroup(QStringLiteral("STATUS"), new OwnStatusRow(_state, holder));

    auto* email = new QWidget(holder);
    auto* emailLine = new QHBoxLayout(email);
    emailLine->setContentsMargins(16, 12, 16, 12);
    auto* emailText = new SettingsText(user->email, SettingsText::Role::body, {}, email);
    emailText->setObjectName(QStringLiteral("account-email"));
    emailText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emailLine->addWidget(emailText);
    addGroup(QStringLiteral("EMAIL"), email);

    // Spaced by its own margin, so nothing is left when it hides.
    _column->addWidget(embedLinksBlock(_state, QStringLiteral("LINKED PRODUCTS"), holder));
    const bool gamification = _options.gamificationOn(_state);
    if (gamification) {
        _column->addWidget(new SectionLabel(QStringLiteral("CURRENCIES"), SectionLabelDensity::panel, std::nullopt, holder));
        _column->addWidget(makeCurrencyBalancesCard(_state, holder));
        _column->addSpacing(12);
    }
    _column->addWidget(new SectionLabel(QStringLiteral("CAPTURE ENGINE"), SectionLabelDensity::panel, std::nullopt, holder));
    _column->addWidget(new CaptureEngineCard(_state, holder));
    _column->addSpacing(12);
    _column->addWidget(new AIUsageCard(_state, AIUsageCard::Options{_options.usage}, holder));
    addGroup(QStringLiteral("VERSION"), buildVersionCard());
    _column->addStretch(1);

    _content = scroll;
    layout()->addWidget(_content);
    renderAvatar();
    renderSkills();
    renderVersion();
}

QWidget* AccountSection::buildProfileCard()
{
    using namespace account_section_detail;
    auto* card = new QWidget();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(6);
    _avatarBox = new QWidget(card);
    _avatarBox->setObjectName(QStringLiteral("account-avatar"));
    _avatarBox->setFixedSize(kAccountAvatarSize + 8, kAccountAvatarSize + 8);
    column->addWidget(_avatarBox, 0, Qt::AlignHCenter);
    const std::optional<User> user = signedInUser();
    _profileName = new SettingsText(user ? user->displayName : QString(), SettingsText::Role::body, {}, card);
    _profileName->setObjectName(QStringLiteral("account-profile-name"));
    _profileName->setAlignment(Qt::AlignHCenter);
    _profileName->setWeight(QFont::DemiBold);
    column->addWidget(_profileName);
    _profileEmail = new SettingsText(user ? user->email : QString(), SettingsText::Role::caption, accountMuted, card);
    _profileEmail->setAlignment(Qt::AlignHCenter);
    column->addWidget(_profileEmail);
    return card;
}

void AccountSection::renderAvatar()
{
    using namespace account_section_detail;
    if (!_avatarBox)
        return;
    AccountPhoto photo;
    photo.diameter = kAccountAvatarSize;
    photo.user = signedInUser();
    photo.avatarUrl = _shownAvatarUrl;
    photo.picked = _pickedImage;
    photo.changeName = QStringLiteral("account-change-photo");
    photo.changeEnabled = !_uploading;
    QWidget* face = renderAccountPhoto(_avatarBox, photo, [this] { pickImage(); });
    if (_uploading) {
        auto* dimmed = new QGraphicsOpacityEffect(face);
        dimmed->setOpacity(0.5);
        face->setGraphicsEffect(dimmed);
        auto* ring = new AppSpinner(AppSpinnerSize::sm, _avatarBox);
        ring->setObjectName(QStringLiteral("account-avatar-uploading"));
        const QSize hint = ring->sizeHint();
        ring->setGeometry((kAccountAvatarSize - hint.width()) / 2, (kAccountAvatarSize - hint.height()) / 2, hint.width(),
                          hint.height());
        ring->show();
    }
}

QWidget* AccountSection::buildDisplayNameCard()
{
    auto* card = new QWidget();
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(10);
    _nameField = new AppInput(AppInputVariant::standard, 1, card);
    _nameField->setObjectName(QStringLiteral("account-display-name"));
    _nameField->setHintText(QStringLiteral("Enter display name"));
    _nameField->setPrefixIcon(account_section_detail::kAccountUserGlyph);
    line->addWidget(_nameField, 1);
    _nameSave = new AppButton(QStringLiteral("Save"), card);
    _nameSave->setObjectName(QStringLiteral("account-display-name-save"));
    _nameSave->setLoading(_savingName);
    _nameSave->setInteractionEnabled(!_savingName);
    connect(_nameSave, &AppInteraction::tapped, this, [this] { saveDisplayName(); });
    connect(_nameField, &AppInput::submitted, this, [this](const QString&) { saveDisplayName(); });
    line->addWidget(_nameSave, 0, Qt::AlignVCenter);
    return card;
}

QWidget* AccountSection::buildSkillsCard()
{
    using namespace account_section_detail;
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("account-skills"));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(16, 12, 16, 12);
    _skillsSpinner = new AppSpinner(AppSpinnerSize::sm, card);
    _skillsSpinner->setObjectName(QStringLiteral("skills-loading"));
    outer->addWidget(_skillsSpinner, 0, Qt::AlignCenter);
    _skillsBody = new QWidget(card);
    outer->addWidget(_skillsBody);
    auto* column = new QVBoxLayout(_skillsBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SettingsText(QStringLiteral("What do you do? Visible on your member card across all teams."),
                                       SettingsText::Role::caption, accountMuted, _skillsBody));
    _skillsFailure = new QWidget(_skillsBody);
    _skillsFailure->setObjectName(QStringLiteral("skills-failure"));
    auto* failureLine = new QHBoxLayout(_skillsFailure);
    failureLine->setContentsMargins(0, 0, 0, 0);
    _skillsFailureText = new SettingsText(QString(), SettingsText::Role::caption,
                                          [](const AppTokens& t) { return t.color(ColorRole::Error); }, _skillsFailure);
    _skillsFailureText->setObjectName(QStringLiteral("skills-failure-text"));
    _skillsFailureText->setWordWrap(true);
    failureLine->addWidget(_skillsFailureText, 1);
    auto* retry = new AppButton(QStringLiteral("Retry"), _skillsFailure);
    retry->setObjectName(QStringLiteral("skills-retry"));
    retry->setVariant(AppButtonVariant::outline);
    retry->setSize(AppButtonSize::sm);
    connect(retry, &AppInteraction::tapped, this, [this] { loadSkills(); });
    failureLine->addWidget(retry, 0, Qt::AlignVCenter);
    column->addWidget(_skillsFailure);
    _chipsSlot = new QVBoxLayout();
    _chipsSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_chipsSlot);
    column->addWidget(new SettingsText(QStringLiteral("Add"), SettingsText::Role::caption, {}, _skillsBody));
    _suggestSlot = new QVBoxLayout();
    _suggestSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_suggestSlot);

    auto* customLine = new QHBoxLayout();
    customLine->setSpacing(6);
    _customSkill = new AppInput(AppInputVariant::standard, 1, _skillsBody);
    _customSkill->setObjectName(QStringLiteral("skills-custom"));
    _customSkill->setHintText(QStringLiteral("Custom skill"));
    customLine->addWidget(_customSkill, 1);
    auto* addCustom = new AppIconButton(kAccountPlusGlyph, QStringLiteral("Add custom skill"), _skillsBody);
    addCustom->setObjectName(QStringLiteral("skills-add-custom"));
    customLine->addWidget(addCustom, 0, Qt::AlignVCenter);
    const auto addTyped = [this] {
        const QString typed = _customSkill->text();
        addSkill(typed);
        _customSkill->setText(QString());
    };
    connect(addCustom, &AppInteraction::tapped, this, addTyped);
    connect(_customSkill, &AppInput::submitted, this, [addTyped](const QString&) { addTyped(); });
    column->addLayout(customLine);

    _skillsSave = new AppButton(QStringLiteral("Save"), _skillsBody);
    _skillsSave->setObjectName(QStringLiteral("skills-save"));
    connect(_skillsSave, &AppInteraction::tapped, this, [this] { saveSkills(); });
    column->addWidget(_skillsSave, 0, Qt::AlignRight);
    return card;
}

void AccountSection::renderSkills()
{
    using namespace account_section_detail;
    if (!_skillsBody)
        return;
    _skillsSpinner->setVisible(_skillsLoading);
    _skillsBody->setVisible(!_skillsLoading);
    _skillsFailure->setVisible(_skillsError.has_value());
    if (_skillsError)
        _skillsFailureText->setText(QStringLiteral("Failed to load skills: ") + *_skillsError);

    discardLayoutItems(_chipsSlot);
    if (_skills.isEmpty()) {
        auto* none = new SettingsText(QStringLiteral("No skills selected yet."), SettingsText::Role::caption, accountMuted,
                                      _skillsBody);
        none->setObjectName(QStringLiteral("skills-empty"));
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        none->setVisible(!_skillsError);
        _chipsSlot->addWidget(none);
    } else {
        auto* chips = accountWrapRow(_skillsBody);
        for (const QString& skill : std::as_const(_skills)) {
            auto* chip = new AccountSkillChip(formatSkill(skill), [this, skill] { removeSkill(skill); });
            chip->setObjectName(QStringLiteral("skill-chip-") + skill);
            chips->add(chip);
        }
        _chipsSlot->addWidget(chips);
    }

    discardLayoutItems(_suggestSlot);
    auto* suggestions = accountWrapRow(_skillsBody);
    for (const QString& key : suggestedSkills()) {
        if (_skills.contains(key))
            continue;
        auto* chip = new AppButton(QStringLiteral("+ ") + formatSkill(key));
        chip->setObjectName(QStringLiteral("skill-suggest-") + key);
        chip->setVariant(AppButtonVariant::outline);
        chip->setSize(AppButtonSize::xs);
        connect(chip, &AppInteraction::tapped, this, [this, key] { addSkill(key); });
        suggestions->add(chip);
    }
    _suggestSlot->addWidget(suggestions);

    // Until a load succeeded, a save would overwrite the stored skills with nothing.
    _skillsSave->setInteractionEnabled(_skillsLoaded && !_savingSkills);
    _skillsSave->setLoading(_savingSkills);
}

QWidget* AccountSection::buildVersionCard()
{
    using namespace account_section_detail;
    auto* row = new AccountTapRow();
    row->setObjectName(QStringLiteral("account-version-row"));
    _versionBox = row;
    row->onTap = [this] {
        if (_version)
            showVersionDescription(this, *_version);
    };
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(10);
    auto* spinner = new AppSpinner(AppSpinnerSize::sm, row);
    spinner->setObjectName(QStringLiteral("account-version-loading"));
    line->addWidget(spinner);
    auto* icon = new GlyphLabel(kAccountInfoGlyph, 16, [] { return currentTokens().ink(60); }, row);
    icon->setObjectName(QStringLiteral("account-version-icon"));
    line->addWidget(icon);
    auto* text = new SettingsText(QString(), SettingsText::Role::body, {}, row);
    text->setObjectName(QStringLiteral("account-version-text"));
    line->addWidget(text, 1);
    auto* chevron = new GlyphLabel(kAccountChevronGlyph, 14, [] { return currentTokens().ink(40); }, row);
    chevron->setObjectName(QStringLiteral("account-version-chevron"));
    line->addWidget(chevron);
    return row;
}

void AccountSection::renderVersion()
{
    if (!_versionBox)
        return;
    auto* spinner = _versionBox->findChild<QWidget*>(QStringLiteral("account-version-loading"));
    auto* icon = _versionBox->findChild<QWidget*>(QStringLiteral("account-version-icon"));
    auto* text = _versionBox->findChild<SettingsText*>(QStringLiteral("account-version-text"));
    auto* chevron = _versionBox->findChild<QWidget*>(QStringLiteral("account-version-chevron"));
    spinner->setVisible(_versionLoading);
    icon->setVisible(!_versionLoading);
    text->setVisible(!_versionLoading);
    chevron->setVisible(!_versionLoading && _version.has_value());
    if (_version) {
        text->setText(appVersionText(*_version));
        text->setColorFn({});
        _versionBox->setCursor(Qt::PointingHandCursor);
    } else {
        text->setText(QStringLiteral("Version information unavailable"));
        text->setColorFn(account_section_detail::accountMuted);
        _versionBox->unsetCursor();
    }
}

void AccountSection::followStoredIdentity()
{
    listen(_state.read(authProvider), this, [this](const AppAuthState& auth) {
        const std::optional<User>& user = auth.user;
        // Signing in or out changes what the page is.
        if (user.has_value() != (_nameField != nullptr)) {
            _lastStoredName = user ? std::optional<QString>(user->displayName) : std::nullopt;
            _lastStoredAvatar = user ? user->avatarUrl : std::nullopt;
            _shownAvatarUrl = user ? user->avatarUrl.value_or(QString()) : QString();
            build();
            if (_nameField && user)
                _nameField->setText(user->displayName);
            return;
        }
        if (!user)
            return;
        const std::optional<QString> name(user->displayName);
        if (!user->displayName.isEmpty() && name != _lastStoredName && _nameField
            && _nameField->text() == _lastStoredName.value_or(QString()))
            _nameField->setText(user->displayName);
        _lastStoredName = name;
        if (user->avatarUrl != _lastStoredAvatar) {
            if (_shownAvatarUrl == _lastStoredAvatar.value_or(QString())) {
                _shownAvatarUrl = user->avatarUrl.value_or(QString());
                renderAvatar();
            }
            _lastStoredAvatar = user->avatarUrl;
        }
        if (_profileName)
            _profileName->setText(user->displayName);
        if (_profileEmail)
            _profileEmail->setText(user->email);
    });
}

void AccountSection::saveDisplayName()
{
    const std::optional<User> user = signedInUser();
    if (!user || !_nameField || _savingName)
        return;
    const QString name = _nameField->text().trimmed();
    if (const std::optional<QString> problem = displayNameProblem(name)) {
        note(*problem, true);
        return;
    }
    if (name == user->displayName)
        return;
    _savingName = true;
    _nameSave->setLoading(true);
    _nameSave->setInteractionEnabled(false);
    spawn(Run::saveName(QPointer<AccountSection>(this), name, _options.edits, QPointer<StateContainer>(&_state),
                        QPointer<AuthNotifier>(&_state.read(authProvider)),
                        QPointer<UserCacheNotifier>(&_state.read(userCacheProvider))),
          "account.saveName");
}

void AccountSection::pickImage()
{
    if (_uploading)
        return;
    std::optional<QString> picked;
    try {
        picked = _options.pickImage(this);
    } catch (const std::exception& error) {
        note(QStringLiteral("Error picking image: ") + QString::fromUtf8(error.what()), true);
        return;
    }
    if (!picked)
        return;
    _pickedImage = picked;
    if (!signedInUser()) {
        renderAvatar();
        return;
    }
    _uploading = true;
    renderAvatar();
    spawn(Run::uploadAvatar(QPointer<AccountSection>(this), *picked, _options.edits, QPointer<StateContainer>(&_state),
                            QPointer<AuthNotifier>(&_state.read(authProvider)),
                            QPointer<UserCacheNotifier>(&_state.read(userCacheProvider))),
          "account.uploadAvatar");
}

void AccountSection::addSkill(const QString& text)
{
    const QString skill = text.trimmed().toLower();
    if (skill.isEmpty() || _skills.contains(skill))
        return;
    if (_skills.size() >= kMaxSkills) {
        note(QStringLiteral("Maximum 20 skills allowed"), true);
        return;
    }
    QStringList next = _skills;
    next.append(skill);
    _skills = next;
    renderSkills();
}

void AccountSection::removeSkill(const QString& skill)
{
    QStringList next = _skills;
    next.removeAll(skill);
    _skills = next;
    renderSkills();
}

void AccountSection::saveSkills()
{
    if (!_skillsLoaded || _savingSkills)
        return;
    _savingSkills = true;
    renderSkills();
    spawn(Run::saveSkills(QPointer<AccountSection>(this), _skills, _options.edits), "account.saveSkills");
}

void AccountSection::loadSkills()
{
    _skillsLoading = true;
    _skillsError.reset();
    renderSkills();
    spawn(Run::loadSkills(QPointer<AccountSection>(this), _options.edits), "account.loadSkills");
}

void AccountSection::loadVersionInfo()
{
    _versionLoading = true;
    renderVersion();
    loadAccountVersion(this, _options.latestVersion, [this](std::optional<AppcastVersionInfo> info) {
        _version = std::move(info);
        _versionLoading = false;
        renderVersion();
    });
}

} // namespace tolvik
