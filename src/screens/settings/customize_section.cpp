#include "screens/settings/customize_section.h"

#include "core/chat/chat_scoping.h"
#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/built_in_theme_packs.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "models/teams/team.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/experience_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "screens/settings/ai/workspace_ai_limit_section.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/app_label_checklist.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/focus_wheel_slider.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace tolvik {

namespace {

constexpr int kCustomizeMaxWidth = 640;
constexpr char32_t kCustomizePackGlyph = 0xE1DD;       // palette
constexpr char32_t kCustomizeGameOfLifeGlyph = 0xE0E0; // a glyph of its own
constexpr char32_t kCustomizeDegenGlyph = 0xE412;      // sparkles
constexpr char32_t kCustomizeLightGlyph = 0xE178;      // sun
constexpr char32_t kCustomizeDarkGlyph = 0xE11E;       // moon
constexpr char32_t kCustomizeSystemGlyph = 0xE11D;     // monitor
constexpr char32_t kCustomizeChannelGlyph = 0xE286;    // rocket

enum class CustomizeThemeMode { light, dark, system };

// A title in capitals followed by its tags.
QWidget* customizeSectionHeader(const QString& title, const QList<QWidget*>& tags, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SectionLabel(title.toUpper(), SectionLabelDensity::panel, std::nullopt, box), 0,
                    Qt::AlignVCenter);
    for (QWidget* tag : tags) {
        tag->setParent(box);
        line->addWidget(tag, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    return box;
}

QWidget* customizeJustYou()
{
    return new ScopeTag(SettingScope::personal);
}

// A card of option rows with dividers between them.
QWidget* customizeOptionCard(const QList<SettingsOptionRow*>& rows, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(new SettingsDivider(SettingsDividerInset::icon, box));
        rows[i]->setParent(box);
        column->addWidget(rows[i]);
    }
    return new SettingsCard(box, parent);
}

SettingsOptionRow* customizeOption(const QString& key, std::optional<char32_t> icon, const QString& title,
                                   const QString& description, bool selected, bool disabled,
                                   std::function<void()> onTap)
{
    SettingsOptionRow::Options options;
    options.icon = icon;
    options.title = title;
    options.description = description;
    options.selected = selected;
    options.disabled = disabled;
    auto* row = new SettingsOptionRow(std::move(options));
    row->setObjectName(key);
    QObject::connect(row, &SettingsOptionRow::tapped, row, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    return row;
}

SettingsText* customizeNote(const QString& text, const QString& key, QWidget* parent)
{
    auto* note = new SettingsText(text, SettingsText::Role::caption, {}, parent);
    note->setObjectName(key);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setContentsMargins(16, 6, 16, 0);
    return note;
}

QString customizeChannelDescription(BuildChannel channel)
{
    switch (channel) {
    case BuildChannel::production:
        return QStringLiteral("Stable release with fully tested features");
    case BuildChannel::beta:
        return QStringLiteral("Early access to upcoming features");
    case BuildChannel::alpha:
        return QStringLiteral("Experimental features and developer previews");
    }
    return {};
}

QString customizeExperienceDescription(Experience experience)
{
    switch (experience) {
    case Experience::pro:
        return QStringLiteral("The full Tolvik experience — every feature at your fingertips");
    case Experience::glide:
        return QStringLiteral("A calmer, streamlined interface (no effect yet)");
    }
    return {};
}

} // namespace

int CustomizeSection::nearestStepIndex(double scale)
{
    int best = 0;
    double bestDistance = std::abs(scale - kTextSizeSteps[0].scale);
    for (int i = 1; i < static_cast<int>(std::size(kTextSizeSteps)); ++i) {
        const double distance = std::abs(scale - kTextSizeSteps[i].scale);
        // Strictly nearer only: ties keep the lower step, NaN never wins.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QString CustomizeSection::themePackTitle(const ThemePack& pack)
{
    if (dynamic_cast<const ModernThemePack*>(&pack))
        return QStringLiteral("Modern");
    if (dynamic_cast<const GameOfLifeThemePack*>(&pack))
        return QStringLiteral("Game of Life");
    return QStringLiteral("Degen");
}

QString CustomizeSection::themePackDescription(const QString& id)
{
    if (id == QLatin1String("modern"))
        return QStringLiteral("Clean lines, glass effects, Apple-inspired");
    if (id == QLatin1String("game_of_life"))
        return QStringLiteral("Pixel font, sharp corners, retro colors");
    if (id == QLatin1String("degen"))
        return QStringLiteral("Web3 purple, neon accents, deep darks");
    return {};
}

CustomizeSection::CustomizeSection(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("customize-section"));
    _column->setContentsMargins(0, 0, 0, 0);
    auto rebuild = [this](const auto&) { scheduleBuild(); };
    listen(state.read(themeProvider), this, rebuild);
    listen(state.read(buildChannelProvider), this, rebuild);
    listen(state.read(isFeatureVisibleProvider(QStringLiteral("experience"))), this, rebuild);
    listen(state.read(experienceProvider), this, rebuild);
    listen(state.read(activeWorkspaceTeamIdProvider), this, rebuild);
    listen(state.read(workspaceProvider), this, rebuild);
    listen(state.read(isActiveTeamAdminProvider), this, rebuild);
    listen(state.read(myTeamsProvider), this, rebuild);
    // The slider follows the scale in place, so a drag is never rebuilt away.
    listen(state.read(fontScaleProvider), this, [this](double scale) { showFontScale(scale); });
    build();
}

CustomizeSection::~CustomizeSection() = default;

void CustomizeSection::scheduleBuild()
{
    _buildLater.request();
}

void CustomizeSection::showFontScale(double scale)
{
    if (!_slider)
        return;
    const int index = nearestStepIndex(scale);
    if (!_slider->isSliderDown()) {
        const QSignalBlocker quiet(_slider);
        _slider->setValue(index);
    }
    _sliderValue->setText(QString::fromLatin1(kTextSizeSteps[index].name));
}

void CustomizeSection::takeSliderValue(int index)
{
    index = std::clamp(index, 0, static_cast<int>(std::size(kTextSizeSteps)) - 1);
    _sliderValue->setText(QString::fromLatin1(kTextSizeSteps[index].name));
    _state->read(fontScaleProvider).setScale(kTextSizeSteps[index].scale);
}

QCoro::Task<void> CustomizeSection::setChannel(BuildChannel channel)
{
    QPointer<CustomizeSection> self(this);
    const bool ok = co_await _state->read(buildChannelProvider).setChannel(channel);
    if (ok || !self)
        co_return;
    if (SnackBarHost* host = SnackBarHost::forWidget(self))
        host->show(SnackBarRequest{QStringLiteral("Couldn't change the build channel."), {}, {}, 4000});
}

void CustomizeSection::build()
{
    StateContainer& state = *_state;
    const ThemeState theme = state.read(themeProvider).state();
    const BuildChannel channel = state.read(buildChannelProvider).state();
    const bool experienceVisible = state.read(isFeatureVisibleProvider(QStringLiteral("experience"))).state();
    const Experience experience = state.read(experienceProvider).state();
    const std::optional<QString> teamId = state.read(activeWorkspaceTeamIdProvider).state();
    const bool personal = state.read(workspaceProvider).state() == QLatin1String(kPersonalWorkspace);
    const bool admin = state.read(isActiveTeamAdminProvider).state();
    QString workspaceName = QStringLiteral("Workspace");
    if (teamId) {
        for (const Team& team : state.read(myTeamsProvider).state().teams) {
            if (team.id == *teamId)
                workspaceName = team.name;
        }
    }
    const bool mayChangeChannel = personal || admin;
    QPointer<CustomizeSection> self(this);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("customize-scroll"));
    // Its controls are the stops: the page itself takes no focus and shows no ring.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    const QWidget* frame = window();
    centre->setContentsMargins(16, 16, 16, floatingComposerClearance(frame ? frame->width() : width()));
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(kCustomizeMaxWidth);
    centre->addStretch(0);
    centre->addWidget(holder, 1, Qt::AlignTop);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* brand = new BrandMark(56, std::nullopt, holder);
    brand->setObjectName(QStringLiteral("customize-brand"));
    column->addWidget(brand, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    // Theme pack.
    column->addWidget(customizeSectionHeader(QStringLiteral("Theme pack"), {customizeJustYou()}, holder));
    QList<SettingsOptionRow*> packs;
    ThemePackRegistry& registry = ThemePackRegistry::instance();
    for (const QString& id : registry.registeredIds()) {
        const ThemePack* pack = registry.find(id);
        if (!pack)
            continue;
        char32_t glyph = kCustomizePackGlyph;
        if (id == QLatin1String("game_of_life"))
            glyph = kCustomizeGameOfLifeGlyph;
        else if (id == QLatin1String("degen"))
            glyph = kCustomizeDegenGlyph;
        packs.append(customizeOption(QStringLiteral("customize-pack-") + id, glyph, themePackTitle(*pack),
                                     themePackDescription(id), theme.themePackId == id, false, [self, id] {
                                         if (self)
                                             self->_state->read(themeProvider).setThemePack(id);
                                     }));
    }
    column->addWidget(customizeOptionCard(packs, holder));
    column->addSpacing(16);

    // Text size.
    column->addWidget(customizeSectionHeader(QStringLiteral("Text size"), {customizeJustYou()}, holder));
    {
        auto* box = new QWidget(holder);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 14, 16, 14);
        inner->setSpacing(8);
        auto* sampleLine = new QHBoxLayout();
        auto* sample = new ThemedLabel(
            QStringLiteral("Aa Sample"), [] { return AppleTypography::headingXlStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextPrimary); }, box);
        sample->setObjectName(QStringLiteral("customize-text-sample"));
        sampleLine->addWidget(sample, 1);
        _sliderValue = new ThemedLabel(
            QString(), [] { return AppleTypography::bodyStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::Accent); }, box);
        _sliderValue->setObjectName(QStringLiteral("customize-text-size-value"));
        sampleLine->addWidget(_sliderValue, 0, Qt::AlignVCenter);
        inner->addLayout(sampleLine);
        _slider = new FocusWheelSlider(Qt::Horizontal, box);
        _slider->setObjectName(QStringLiteral("customize-text-size"));
        _slider->setRange(0, static_cast<int>(std::size(kTextSizeSteps)) - 1);
        _slider->setSingleStep(1);
        _slider->setPageStep(1);
        _slider->setTickInterval(1);
        _slider->setTickPosition(QSlider::TicksBelow);
        QPalette palette = _slider->palette();
        palette.setColor(QPalette::Highlight, currentTokens().color(ColorRole::Accent));
        palette.setColor(QPalette::Button, currentTokens().color(ColorRole::Surface));
        _slider->setPalette(palette);
        inner->addWidget(_slider);
        auto* ends = new QHBoxLayout();
        ends->addWidget(new SettingsText(QStringLiteral("Small"), SettingsText::Role::caption, {}, box));
        ends->addStretch(1);
        ends->addWidget(new SettingsText(QStringLiteral("Largest"), SettingsText::Role::caption, {}, box));
        inner->addLayout(ends);
        showFontScale(state.read(fontScaleProvider).state());
        connect(_slider, &QSlider::valueChanged, this, [this](int value) {
            if (!_slider->isSliderDown())
                takeSliderValue(value);
            else
                _sliderValue->setText(QString::fromLatin1(kTextSizeSteps[std::clamp(value, 0, 4)].name));
        });
        connect(_slider, &QSlider::sliderReleased, this, [this] { takeSliderValue(_slider->value()); });
        column->addWidget(new SettingsCard(box, holder));
    }
    column->addSpacing(16);

    // Appearance.
    column->addWidget(customizeSectionHeader(QStringLiteral("Appearance"), {customizeJustYou()}, holder));
    {
        const CustomizeThemeMode mode = theme.isSystemBrightness ? CustomizeThemeMode::system
                                        : theme.brightness == Brightness::Dark ? CustomizeThemeMode::dark
                                                                               : CustomizeThemeMode::light;
        QList<SettingsOptionRow*> rows;
        rows.append(customizeOption(QStringLiteral("customize-appearance-light"), kCustomizeLightGlyph,
                                    QStringLiteral("Light"), {}, mode == CustomizeThemeMode::light, false, [self] {
                                        if (self)
                                            self->_state->read(themeProvider).setBrightness(Brightness::Light);
                                    }));
        rows.append(customizeOption(QStringLiteral("customize-appearance-dark"), kCustomizeDarkGlyph,
                                    QStringLiteral("Dark"), {}, mode == CustomizeThemeMode::dark, false, [self] {
                                        if (self)
                                            self->_state->read(themeProvider).setBrightness(Brightness::Dark);
                                    }));
        rows.append(customizeOption(QStringLiteral("customize-appearance-system"), kCustomizeSystemGlyph,
                                    QStringLiteral("System"), {}, mode == CustomizeThemeMode::system, false, [self] {
                                        if (self)
                                            self->_state->read(themeProvider).enableSystemBrightness();
                                    }));
        column->addWidget(customizeOptionCard(rows, holder));
    }
    column->addSpacing(16);

    // Build channel: the active workspace's.
    {
        QWidget* tag = personal ? customizeJustYou()
                                : new ScopeTag(SettingScope::workspace, workspaceName, !mayChangeChannel);
        tag->setObjectName(QStringLiteral("customize-channel-scope"));
        column->addWidget(customizeSectionHeader(QStringLiteral("Build channel"), {tag}, holder));
        QList<SettingsOptionRow*> rows;
        for (BuildChannel option : kAllBuildChannels) {
            rows.append(customizeOption(QStringLiteral("customize-channel-") + buildChannelName(option),
                                        kCustomizeChannelGlyph, buildChannelDisplayName(option),
                                        customizeChannelDescription(option), option == channel, !mayChangeChannel,
                                        [self, option] {
                                            if (self)
                                                spawn(self->setChannel(option), "settings.build channel");
                                        }));
        }
        column->addWidget(customizeOptionCard(rows, holder));
        if (!personal) {
            const QString note = mayChangeChannel
                                     ? QStringLiteral("Applies to everyone in ") + workspaceName + QStringLiteral(".")
                                     : QStringLiteral("Set by ") + workspaceName
                                           + QStringLiteral("'s admins for everyone here. Ask an admin to change it.");
            column->addWidget(customizeNote(note, QStringLiteral("customize-channel-note"), holder));
        }
    }

    // The workspace's AI limit, for its admins; a new workspace gets a new block.
    if (!personal && admin && teamId) {
        column->addSpacing(16);
        auto* header = customizeSectionHeader(QStringLiteral("AI limit"),
                                              {new ScopeTag(SettingScope::workspace, workspaceName, false)}, nullptr);
        auto* limit = new WorkspaceAiLimitSection(*_state, *teamId, header, holder);
        limit->setObjectName(QStringLiteral("customize-ai-limit"));
        column->addWidget(limit);
    }

    if (experienceVisible) {
        column->addSpacing(16);
        column->addWidget(
            customizeSectionHeader(QStringLiteral("Experience"), {customizeJustYou(), new AlphaTag(true)}, holder));
        QList<SettingsOptionRow*> rows;
        for (Experience option : kAllExperiences) {
            rows.append(customizeOption(QStringLiteral("customize-experience-") + experienceName(option), std::nullopt,
                                        experienceDisplayName(option), customizeExperienceDescription(option),
                                        option == experience, false, [self, option] {
                                            if (self)
                                                self->_state->read(experienceProvider).setExperience(option);
                                        }));
        }
        column->addWidget(customizeOptionCard(rows, holder));
    }

    column->addSpacing(16);
    column->addWidget(customizeSectionHeader(QStringLiteral("Environment"), {}, holder));
    {
        auto* box = new QWidget(holder);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->setSpacing(4);
        auto* env = new SettingsText(QStringLiteral("APP_ENV: staging"), SettingsText::Role::body, {}, box);
        env->setObjectName(QStringLiteral("customize-env"));
        inner->addWidget(env);
        auto* backend = new SettingsText(QStringLiteral("Backend: ") + AppConstants::backendUrl(),
                                         SettingsText::Role::caption, {}, box);
        backend->setObjectName(QStringLiteral("customize-backend"));
        backend->setTextFormat(Qt::PlainText);
        backend->setWordWrap(true);
        inner->addWidget(backend);
        column->addWidget(new SettingsCard(box, holder));
    }
    column->addStretch(1);
    scroll->setWidget(page);

    if (_content) {
        _column->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = scroll;
    _column->addWidget(scroll);
}

} // namespace tolvik
