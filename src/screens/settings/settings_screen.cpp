#include "screens/settings/settings_screen.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "screens/settings/ai/ai_models_section.h"
#include "screens/settings/privacy_section.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_nav.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPointer>
#include <QUrlQuery>
#include <QScrollArea>
#include <QKeyEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kSettingsScreenBackGlyph = 0xE06E;

QWidget* settingsScreenScopeTag(SettingsSection section, QWidget* parent)
{
    switch (settingsSectionScope(section)) {
    case SettingsSectionScope::personal:
        return new ScopeTag(SettingScope::personal, QString(), false, parent);
    case SettingsSectionScope::server:
        return new ScopeTag(SettingScope::server, QString(), false, parent);
    case SettingsSectionScope::workspace:
        return new ScopeTag(SettingScope::workspace, QString(), false, parent);
    case SettingsSectionScope::none:
        break;
    }
    return nullptr;
}

// A section owned by a feature that has not landed in this build.
QWidget* settingsScreenPlaceholder(SettingsSection section, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("settings-placeholder-") + settingsSectionName(section));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* text = new SettingsText(settingsSectionLabel(section) + QStringLiteral(" settings are not available in this build yet."),
                                  SettingsText::Role::body, [](const AppTokens& tokens) { return tokens.ink(50); }, box);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(text);
    layout->addStretch(1);
    return box;
}

} // namespace

SettingsScreen::SettingsScreen(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _feature(_options.activeFeature),
      _subFeature(_options.activeSubFeature)
{
    setObjectName(QStringLiteral("settings-screen"));
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);

    setFocusPolicy(Qt::ClickFocus);
    if (_options.store) {
        connect(_options.store, &StateNotifierBase::changed, this, [this] {
            // Only signing in or out changes what the screen shows itself.
            const bool signedIn = _options.store->loadedUserId().has_value();
            if (signedIn != (_content && _content->objectName() != QLatin1String("settings-no-user")))
                rebuild();
        });
    }
    claimSection();
    // "/settings" opens the list on a phone: the sub-feature the screen opens
    // with (Customize from the claim, or the one already chosen) counts as
    // seen, so only a later change or a section route opens a page.
    if (!_options.section)
        _lastPhoneSubFeature = _subFeature;
    rebuild();
}

SettingsScreen::~SettingsScreen() = default;

bool SettingsScreen::isWide() const
{
    // Hosted in the main layout the screen is narrower than its window.
    return window()->width() >= kWideMinWidth;
}

void SettingsScreen::setNavigation(const QString& feature, const QString& subFeature)
{
    _feature = feature;
    _subFeature = subFeature;
    if (_options.onNavigation)
        _options.onNavigation(_feature, _subFeature);
}

void SettingsScreen::claimSection()
{
    const std::optional<SettingsSection> section = _options.section;
    if (!section || section == _claimed) {
        if (_feature != QLatin1String("settings"))
            setNavigation(QStringLiteral("settings"), QStringLiteral("customize"));
        return;
    }
    _claimed = section;
    setNavigation(QStringLiteral("settings"), settingsSectionName(*section));
}

SettingsSection SettingsScreen::desktopSection() const
{
    return settingsSectionNamed(_subFeature).value_or(SettingsSection::account);
}

void SettingsScreen::chooseSection(SettingsSection section)
{
    setNavigation(QStringLiteral("settings"), settingsSectionName(section));
    if (_options.currentLocation && _options.go) {
        const QString location = _options.currentLocation();
        if (QUrl(location).path() != QLatin1String("/settings"))
            _options.go(QStringLiteral("/settings"));
    }
    rebuild();
}

void SettingsScreen::followNavigation(const QString& feature, const QString& subFeature)
{
    if (feature == _feature && subFeature == _subFeature)
        return;
    _feature = feature;
    _subFeature = subFeature;
    // Leaving the settings: the router replaces this screen.
    if (_feature == QLatin1String("settings"))
        rebuild();
}

void SettingsScreen::openPage(SettingsSection section)
{
    _pages = _pages.openFromList(section);
    rebuild();
}

void SettingsScreen::back()
{
    if (isWide() || !_pages.current())
        return;
    _pages = _pages.back();
    rebuild();
}

void SettingsScreen::openMonitor()
{
    if (isWide()) {
        setNavigation(_feature, settingsSectionName(SettingsSection::wendoMonitor));
        rebuild();
    } else {
        _pages = _pages.open();
        rebuild();
    }
}

void SettingsScreen::setRegistry(SettingsRegistryInputs registry)
{
    _options.registry = std::move(registry);
    // The Server section follows the standing itself; rebuilding would drop its state.
    const std::optional<SettingsSection> shown = isWide() ? std::optional<SettingsSection>(desktopSection()) : _pages.current();
    if (shown != SettingsSection::server || !_options.serverSection)
        rebuild();
}

bool SettingsScreen::showsSection(SettingsSection section) const
{
    // An open Server page stays to say why it is closed once the standing is lost.
    return isSettingsSectionAvailable(_options.registry, section)
        || (section == SettingsSection::server && _options.serverSection);
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!_builtWide || *_builtWide != isWide())
        rebuild();
}

void SettingsScreen::keyPressEvent(QKeyEvent* event)
{
    // Esc or Alt+Left goes back one page; keys the page did not use arrive here.
    const bool backKey = event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (backKey && !isWide() && _pages.current()) {
        back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_builtWide || *_builtWide != isWide())
        rebuild();
}

void SettingsScreen::syncPhonePageToNavigation()
{
    if (_subFeature.isEmpty() || _subFeature == _lastPhoneSubFeature)
        return;
    _lastPhoneSubFeature = _subFeature;
    const std::optional<SettingsSection> named = settingsSectionNamed(_subFeature);
    if (named && named != _pages.current())
        _pages = _pages.openFromList(*named);
}

void SettingsScreen::rebuild()
{
    const bool wide = isWide();
    _builtWide = wide;
    if (_content) {
        _root->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    if (!_options.store || !_options.store->loadedUserId()) {
        _content = buildNoUser();
    } else if (wide) {
        _content = buildWide();
    } else {
        syncPhonePageToNavigation();
        const std::optional<SettingsSection> page = _pages.current();
        _content = page ? buildPhonePage(*page) : buildPhoneList();
    }
    _root->addWidget(_content);
    // Shown now, not on the next event-loop turn, so the page is there at once.
    _content->show();
}

QWidget* SettingsScreen::buildHeader(const QString& title, std::optional<SettingsSection> scopeOf, bool withBack)
{
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("settings-header"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(withBack ? 8 : 24, 14, 24, 10);
    line->setSpacing(10);
    if (withBack) {
        auto* backButton = new AppIconButton(kSettingsScreenBackGlyph, QStringLiteral("Back"), header);
        backButton->setObjectName(QStringLiteral("settings-back"));
        connect(backButton, &AppInteraction::tapped, this, [this] { back(); });
        line->addWidget(backButton, 0, Qt::AlignVCenter);
    }
    auto* titleText = new SettingsText(title, SettingsText::Role::body, {}, header);
    titleText->setObjectName(QStringLiteral("settings-title"));
    titleText->setWordWrap(false);
    TextStyle style = AppleTypography::role(AppleTypography::semibold(), 20);
    titleText->setFont(style.toFont());
    line->addWidget(titleText, 0, Qt::AlignVCenter);
    if (scopeOf) {
        if (QWidget* tag = settingsScreenScopeTag(*scopeOf, header)) {
            tag->setObjectName(QStringLiteral("settings-scope-tag"));
            line->addWidget(tag, 0, Qt::AlignVCenter);
        }
    }
    line->addStretch(1);
    return header;
}

QWidget* SettingsScreen::buildNoUser()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settings-no-user"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildHeader(QStringLiteral("Settings"), std::nullopt, false));
    auto* text = new SettingsText(QStringLiteral("No user found"), SettingsText::Role::body, {}, box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 1);
    return box;
}

std::optional<QString> SettingsScreen::linkedAgent(const QString& location)
{
    const QString agent =
        QUrlQuery(QUrl(location).query()).queryItemValue(QStringLiteral("agent"), QUrl::FullyDecoded);
    if (agent.isEmpty())
        return std::nullopt;
    return agent;
}

QWidget* SettingsScreen::sectionContent(SettingsSection section)
{
    if (_options.sectionContent) {
        if (QWidget* custom = _options.sectionContent(section))
            return custom;
    }
    if (section == SettingsSection::privacy && _options.store && _options.sharing) {
        PrivacySection::Options privacy;
        privacy.sharing = _options.sharing;
        privacy.showNote = _options.showNote;
        privacy.blockedPeople = _options.blockedPeople;
        return new PrivacySection(*_options.store, std::move(privacy));
    }
    if (section == SettingsSection::server && _options.serverSection) {
        QPointer<SettingsScreen> self(this);
        if (QWidget* server = _options.serverSection([self] {
                if (self)
                    self->openMonitor();
            }))
            return server;
    }
    if (_options.workspaceSection) {
        std::optional<WorkspaceSettingsPart> part;
        if (section == SettingsSection::workspaceGeneral)
            part = WorkspaceSettingsPart::general;
        else if (section == SettingsSection::workspaceServer)
            part = WorkspaceSettingsPart::server;
        else if (section == SettingsSection::workspaceDanger)
            part = WorkspaceSettingsPart::danger;
        if (part) {
            if (QWidget* page = _options.workspaceSection(*part))
                return page;
        }
    }
    if (section == SettingsSection::workspaceModules && _options.workspaceModulesSection) {
        if (QWidget* page = _options.workspaceModulesSection())
            return page;
    }
    if (section == SettingsSection::aiModels)
        return new AiModelsSection(_options.aiSettings);
    if (section == SettingsSection::agents && _options.agentsSection) {
        if (QWidget* page = _options.agentsSection(_options.currentLocation ? linkedAgent(_options.currentLocation())
                                                                             : std::nullopt))
            return page;
    }
    if (section == SettingsSection::wendoMonitor && _options.wendoMonitorSection)
        return _options.wendoMonitorSection();
    if (QWidget* page = accountContent(section))
        return page;
    if (_options.personalPages) {
        if (QWidget* page = _options.personalPages(section))
            return page;
    }
    return settingsScreenPlaceholder(section, nullptr);
}

QWidget* SettingsScreen::buildWide()
{
    // The section list lives in the window's feature sidebar.
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settings-wide"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    const SettingsSection current = desktopSection();

    auto* main = new QWidget(box);
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    mainColumn->addWidget(buildHeader(QStringLiteral("Settings"), current, false));
    QWidget* content = showsSection(current) ? sectionContent(current) : new QWidget();
    content->setParent(main);
    mainColumn->addWidget(content, 1);
    line->addWidget(main, 1);
    return box;
}

QWidget* SettingsScreen::buildPhoneList()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settings-phone-list"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader(QStringLiteral("Settings"), std::nullopt, false));
    auto* scroll = new QScrollArea(box);
    // Its rows are the stops: the page itself takes no focus (it has no ring).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 4, 16, 96);
    column->setSpacing(8);
    for (const SettingsSectionGroup& group : settingsSectionGroups(_options.registry)) {
        if (!group.label.isEmpty())
            column->addWidget(new SectionLabel(group.label, SectionLabelDensity::panel, std::nullopt, page));
        auto* rows = new QWidget();
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (std::size_t i = 0; i < group.sections.size(); ++i) {
            const SettingsSection section = group.sections[i];
            SettingsNavButton::Options row;
            row.kind = SettingsNavButton::Kind::listRow;
            row.icon = settingsSectionIcon(section);
            row.label = settingsSectionLabel(section);
            row.alpha = settingsSectionIsAlpha(_options.registry, section);
            row.danger = settingsSectionIsDanger(section);
            auto* nav = new SettingsNavButton(std::move(row), rows);
            connect(nav, &SettingsNavButton::tapped, this, [this, section] { openPage(section); });
            nav->setObjectName(QStringLiteral("settings-row-") + settingsSectionName(section));
            rowsLayout->addWidget(nav);
            if (i + 1 < group.sections.size())
                rowsLayout->addWidget(new SettingsDivider(SettingsDividerInset::icon, rows));
        }
        column->addWidget(new SettingsCard(rows, page));
        column->addSpacing(12);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    return box;
}

QWidget* SettingsScreen::buildPhonePage(SettingsSection section)
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settings-phone-page"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(settingsSectionLabel(section), section, true));
    QWidget* content = showsSection(section) ? sectionContent(section) : new QWidget();
    content->setParent(box);
    column->addWidget(content, 1);
    return box;
}

QWidget* SettingsScreen::accountContent(SettingsSection section)
{
    if (section == SettingsSection::account && _options.accountSection)
        return _options.accountSection();
    if (section == SettingsSection::dangerZone && _options.dangerZoneSection)
        return _options.dangerZoneSection();
    return nullptr;
}

} // namespace tolvik
