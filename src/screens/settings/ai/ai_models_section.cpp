#include "screens/settings/ai/ai_models_section.h"

#include "core/formatting/ai_usage_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_card.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace tolvik {
namespace ai_models_section_detail {

constexpr char32_t kAiEffortLockGlyph = 0xE10B;        // lock
constexpr char32_t kAiEffortChevronDownGlyph = 0xE06D; // chevron-down
constexpr char32_t kAiEffortChevronRightGlyph = 0xE06F; // chevron-right
constexpr char32_t kAiEffortCheckGlyph = 0xE06C;       // check

QColor aiEffortPrimaryText()
{
    return currentTokens().color(ColorRole::TextPrimary);
}

QColor aiEffortMutedText()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

QColor aiEffortAccent()
{
    return currentTokens().color(ColorRole::Accent);
}

ThemedLabel* aiEffortText(const QString& text, int weight, double size, std::function<QColor()> color,
                          QWidget* parent)
{
    auto* label = new ThemedLabel(text, [weight, size] { return AppleTypography::role(weight, size).toFont(); },
                                  std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

[[noreturn]] void aiEffortRefuse(const char* what)
{
    throw std::runtime_error(std::string("AI effort settings: ") + what);
}

QString aiEffortRequiredText(const Json& value, std::string_view key)
{
    const Json* field = JsonRead::field(value, key);
    if (!field || !field->is_string())
        aiEffortRefuse("a feature lacks a text field");
    return QString::fromStdString(field->get<std::string>());
}

std::optional<QString> aiEffortOptionalText(const Json& value, std::string_view key)
{
    const Json* field = JsonRead::field(value, key);
    if (!field)
        return std::nullopt;
    if (!field->is_string())
        aiEffortRefuse("a feature's text field is no text");
    return QString::fromStdString(field->get<std::string>());
}

bool aiEffortFlag(const Json& value, std::string_view key)
{
    const Json* field = JsonRead::field(value, key);
    if (!field)
        return false;
    if (!field->is_boolean())
        aiEffortRefuse("a feature's flag is no boolean");
    return field->get<bool>();
}

// A list of texts under `key`; absent is empty.
QStringList aiEffortTextList(const Json& value, std::string_view key)
{
    const Json* field = JsonRead::field(value, key);
    if (!field)
        return {};
    if (!field->is_array())
        aiEffortRefuse("a list is of the wrong kind");
    QStringList texts;
    for (const Json& item : *field) {
        if (!item.is_string())
            aiEffortRefuse("a list holds a value that is no text");
        texts.append(QString::fromStdString(item.get<std::string>()));
    }
    return texts;
}

// Takes every widget out of the layout and the tree; they are deleted once the
// current event is done, so a tap inside one may still finish.
void aiEffortClear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace ai_models_section_detail

namespace amsd = ai_models_section_detail;

// Reading

AiModelsSection::Feature AiModelsSection::Feature::fromJson(const Json& value)
{
    if (!value.is_object())
        amsd::aiEffortRefuse("a feature is no object");
    Feature feature;
    feature.key = amsd::aiEffortRequiredText(value, "key");
    feature.label = amsd::aiEffortRequiredText(value, "label");
    feature.group = amsd::aiEffortRequiredText(value, "group");
    feature.model = amsd::aiEffortOptionalText(value, "model").value_or(QString());
    feature.tier = amsd::aiEffortOptionalText(value, "tier");
    feature.defaultTier = amsd::aiEffortOptionalText(value, "default_tier");
    feature.isOverride = amsd::aiEffortFlag(value, "is_override");
    feature.locked = amsd::aiEffortFlag(value, "locked");
    feature.lockedReason = amsd::aiEffortOptionalText(value, "locked_reason");
    return feature;
}

AiModelsSection::Settings AiModelsSection::Settings::fromJson(const Json& value)
{
    if (!value.is_object())
        amsd::aiEffortRefuse("the settings are no object");
    Settings settings;
    if (const Json* features = JsonRead::field(value, "features")) {
        if (!features->is_array())
            amsd::aiEffortRefuse("\"features\" is no list");
        for (const Json& item : *features)
            settings.features.append(Feature::fromJson(item));
    }
    settings.groups = amsd::aiEffortTextList(value, "groups");
    settings.tiers = amsd::aiEffortTextList(value, "tiers");
    if (settings.tiers.isEmpty())
        settings.tiers = defaultTiers();
    if (const Json* pricing = JsonRead::field(value, "pricing")) {
        if (!pricing->is_object())
            amsd::aiEffortRefuse("\"pricing\" is no object");
        for (auto it = pricing->begin(); it != pricing->end(); ++it) {
            if (!it.value().is_object())
                continue;
            const Json* input = JsonRead::field(it.value(), "input");
            const Json* output = JsonRead::field(it.value(), "output");
            if ((input && !input->is_number()) || (output && !output->is_number()))
                amsd::aiEffortRefuse("a price is no number");
            if (input && output)
                settings.pricing.insert(QString::fromStdString(it.key()),
                                        AiModelPrice{input->get<double>(), output->get<double>()});
        }
    }
    return settings;
}

// Wording

const QStringList& AiModelsSection::defaultTiers()
{
    static const QStringList tiers{QStringLiteral("low"), QStringLiteral("moderate"), QStringLiteral("heavy")};
    return tiers;
}

QString AiModelsSection::tierLabel(const QString& tier)
{
    return aiModeTierLabel(tier);
}

QString AiModelsSection::tierDescription(const QString& tier)
{
    return aiModeTierDescription(tier);
}

QString AiModelsSection::shortModel(const QString& model)
{
    return model.mid(model.lastIndexOf(QLatin1Char('/')) + 1);
}

QString AiModelsSection::price(const QMap<QString, AiModelPrice>& pricing, const QString& model)
{
    const auto found = pricing.constFind(model);
    if (found == pricing.constEnd())
        return QString();
    return aiModePriceLine(found->input, found->output);
}

QString AiModelsSection::featureSubtitle(const Feature& feature, const QMap<QString, AiModelPrice>& pricing)
{
    QStringList parts;
    if (const QString model = shortModel(feature.model); !model.isEmpty())
        parts.append(model);
    if (const QString cost = price(pricing, feature.model); !cost.isEmpty())
        parts.append(cost);
    if (feature.locked) {
        parts.append(feature.lockedReason.value_or(QStringLiteral("Not configurable")));
    } else if (feature.tier) {
        if (const QString description = tierDescription(*feature.tier); !description.isEmpty())
            parts.append(description);
    }
    return parts.join(QStringLiteral(" · "));
}

QString AiModelsSection::groupSubtitle(int shown, int custom)
{
    QString text = QString::number(shown) + QStringLiteral(" feature") + (shown == 1 ? QString() : QStringLiteral("s"));
    if (custom >= 1)
        text += QStringLiteral(" · ") + QString::number(custom) + QStringLiteral(" custom");
    return text;
}

bool AiModelsSection::matches(const Feature& feature, const QString& query)
{
    if (query.isEmpty())
        return true;
    return feature.label.toLower().contains(query) || feature.key.contains(query)
           || feature.group.toLower().contains(query);
}

QString AiModelsSection::tierButtonText(const Feature& feature)
{
    const QString label = tierLabel(feature.tier.value_or(QString()));
    return feature.isOverride ? label : QStringLiteral("Default · ") + label;
}

// The section

AiModelsSection::AiModelsSection(AiSettingsCalls calls, QWidget* parent) : QWidget(parent), _calls(std::move(calls))
{
    if (!_calls.features || !_calls.setFeatureTier)
        _calls = AiSettingsCalls::signedOut();
    setObjectName(QStringLiteral("ai-effort-section"));
    _phases = new QStackedLayout(this);

    _loadingPage = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(_loadingPage);
    auto* spinner = new AppSpinner(AppSpinnerSize::lg, _loadingPage);
    spinner->setObjectName(QStringLiteral("ai-effort-loading"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    _phases->addWidget(_loadingPage);

    _failurePage = new QWidget(this);
    _failurePage->setObjectName(QStringLiteral("ai-effort-failed"));
    auto* failureColumn = new QVBoxLayout(_failurePage);
    failureColumn->setSpacing(12);
    failureColumn->addStretch(1);
    auto* failureText = amsd::aiEffortText(QStringLiteral("Couldn't load AI effort settings."),
                                           AppleTypography::regular(), 13, amsd::aiEffortMutedText, _failurePage);
    failureText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(failureText, 0, Qt::AlignHCenter);
    auto* retry = new AppButton(QStringLiteral("Retry"), _failurePage);
    retry->setObjectName(QStringLiteral("ai-effort-retry"));
    retry->setVariant(AppButtonVariant::primary);
    connect(retry, &AppInteraction::tapped, this, [this] { spawn(load(), "AI effort reload"); });
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    _phases->addWidget(_failurePage);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ai-effort-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _listPage = scroll;
    auto* page = new QWidget(scroll);
    _page = new QVBoxLayout(page);
    _page->setContentsMargins(16, 16, 16, 16);
    _page->setSpacing(8);
    _page->addWidget(amsd::aiEffortText(QStringLiteral("Per-feature AI effort"), AppleTypography::semibold(), 17,
                                        amsd::aiEffortPrimaryText, page));
    auto* intro = amsd::aiEffortText(
        QStringLiteral("The model comes from your AI tiers. Each feature only picks how hard it thinks; Default "
                       "keeps its built-in tier."),
        AppleTypography::regular(), 12, amsd::aiEffortMutedText, page);
    intro->setWordWrap(true);
    _page->addWidget(intro);
    _search = new AppSearchField(AppSearchFieldVariant::standard, page);
    _search->setObjectName(QStringLiteral("ai-effort-search"));
    _search->setHintText(QStringLiteral("Search features…"));
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) {
        _searchText = text;
        renderList();
    });
    _page->addWidget(_search);
    _groups = new QVBoxLayout;
    _groups->setSpacing(10);
    _groups->setContentsMargins(0, 4, 0, 0);
    _page->addLayout(_groups);
    _page->addStretch(1);
    scroll->setWidget(page);
    _phases->addWidget(_listPage);

    showPhase();
}

AiModelsSection::~AiModelsSection() = default;

void AiModelsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyBottomClearance();
    if (_loadedOnce)
        return;
    _loadedOnce = true;
    spawn(load(), "AI effort load");
}

void AiModelsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyBottomClearance();
}

void AiModelsSection::applyBottomClearance()
{
    _page->setContentsMargins(16, 16, 16, 16 + floatingComposerClearance(window()->width()));
}

void AiModelsSection::setSearchText(const QString& text)
{
    _search->setValue(text);
    _searchText = text;
    renderList();
}

QCoro::Task<void> AiModelsSection::load()
{
    QPointer<AiModelsSection> self(this);
    _loading = true;
    _failed = false;
    showPhase();
    const auto features = _calls.features;
    std::optional<Settings> settings;
    try {
        const Json answer = co_await features();
        settings = Settings::fromJson(answer);
    } catch (const std::exception&) {
        settings.reset(); // shown as the failure below
    }
    if (!self)
        co_return;
    _loading = false;
    if (!settings) {
        _failed = true;
        showPhase();
        co_return;
    }
    _features = std::move(settings->features);
    _groupOrder = std::move(settings->groups);
    _tiers = std::move(settings->tiers);
    _pricing = std::move(settings->pricing);
    _expanded.clear();
    _tileOpen.clear();
    if (!_groupOrder.isEmpty())
        _expanded.insert(_groupOrder.first());
    _failed = _features.isEmpty();
    showPhase();
}

void AiModelsSection::showPhase()
{
    if (_loading)
        _phases->setCurrentWidget(_loadingPage);
    else if (_failed)
        _phases->setCurrentWidget(_failurePage);
    else
        _phases->setCurrentWidget(_listPage);
    if (!_loading && !_failed)
        renderList();
}

QString AiModelsSection::tileIdentity(const QString& group) const
{
    const bool searching = !_searchText.trimmed().isEmpty();
    return QStringLiteral("ai-effort-") + group + QLatin1Char('-')
           + (searching ? QStringLiteral("true") : QStringLiteral("false"));
}

bool AiModelsSection::isGroupExpanded(const QString& group) const
{
    const auto remembered = _tileOpen.constFind(tileIdentity(group));
    if (remembered != _tileOpen.constEnd())
        return *remembered;
    return !_searchText.trimmed().isEmpty() || _expanded.contains(group);
}

void AiModelsSection::setGroupExpanded(const QString& group, bool expanded)
{
    _tileOpen.insert(tileIdentity(group), expanded);
    if (expanded)
        _expanded.insert(group);
    else
        _expanded.remove(group);
    renderList();
}

QStringList AiModelsSection::shownGroups() const
{
    const QString query = _searchText.trimmed().toLower();
    QStringList shown;
    for (const QString& group : _groupOrder) {
        if (shown.contains(group))
            continue;
        for (const Feature& feature : _features) {
            if (feature.group == group && matches(feature, query)) {
                shown.append(group);
                break;
            }
        }
    }
    return shown;
}

void AiModelsSection::renderList()
{
    amsd::aiEffortClear(_groups);
    QWidget* holder = static_cast<QScrollArea*>(_listPage)->widget();
    const QString query = _searchText.trimmed().toLower();
    const QStringList groups = shownGroups();
    for (const QString& group : groups) {
        QList<Feature> shown;
        for (const Feature& feature : _features) {
            if (feature.group == group && matches(feature, query))
                shown.append(feature);
        }
        _groups->addWidget(buildGroup(group, shown, holder));
    }
    if (groups.isEmpty()) {
        auto* none = amsd::aiEffortText(QStringLiteral("No features match \"") + _searchText + QStringLiteral("\"."),
                                        AppleTypography::regular(), 13, amsd::aiEffortMutedText, holder);
        none->setObjectName(QStringLiteral("ai-effort-no-match"));
        none->setWordWrap(true);
        _groups->addWidget(none);
    }
}

QWidget* AiModelsSection::buildGroup(const QString& group, const QList<Feature>& shown, QWidget* parent)
{
    const bool open = isGroupExpanded(group);
    int custom = 0;
    for (const Feature& feature : shown)
        custom += feature.isOverride ? 1 : 0;

    auto* inside = new QWidget();
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Pressable(inside);
    header->setObjectName(QStringLiteral("ai-effort-group-") + group);
    header->setCursor(Qt::PointingHandCursor);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* headerContent = new QWidget();
    auto* line = new QHBoxLayout(headerContent);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(amsd::aiEffortText(group, AppleTypography::semibold(), 14, amsd::aiEffortPrimaryText,
                                        headerContent));
    auto* subtitle = amsd::aiEffortText(groupSubtitle(shown.size(), custom), AppleTypography::regular(), 11,
                                        amsd::aiEffortMutedText, headerContent);
    subtitle->setObjectName(QStringLiteral("ai-effort-group-subtitle"));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    line->addWidget(new GlyphLabel(open ? amsd::kAiEffortChevronDownGlyph : amsd::kAiEffortChevronRightGlyph, 14,
                                   amsd::aiEffortMutedText, headerContent),
                    0, Qt::AlignVCenter);
    header->setContent(headerContent);
    QPointer<AiModelsSection> self(this);
    connect(header, &AppInteraction::tapped, this, [self, group] {
        // After the tap has been handled: the tile is rebuilt.
        QMetaObject::invokeMethod(
            self,
            [self, group] {
                if (self)
                    self->setGroupExpanded(group, !self->isGroupExpanded(group));
            },
            Qt::QueuedConnection);
    });
    column->addWidget(header);

    if (open) {
        for (const Feature& feature : shown) {
            column->addWidget(new SettingsDivider(SettingsDividerInset::none, inside));
            column->addWidget(buildRow(feature, inside));
        }
    }
    auto* card = new SettingsCard(inside, parent);
    card->setObjectName(QStringLiteral("ai-effort-tile-") + group);
    return card;
}

QWidget* AiModelsSection::buildRow(const Feature& feature, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ai-effort-") + feature.key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 12, 10);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = amsd::aiEffortText(feature.label, AppleTypography::regular(), 13, amsd::aiEffortPrimaryText, row);
    title->setObjectName(QStringLiteral("ai-effort-row-title"));
    texts->addWidget(title);
    const QString subtitleText = featureSubtitle(feature, _pricing);
    auto* subtitle = amsd::aiEffortText(subtitleText, AppleTypography::regular(), 10, amsd::aiEffortMutedText, row);
    subtitle->setObjectName(QStringLiteral("ai-effort-row-subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setVisible(!subtitleText.isEmpty());
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    if (feature.locked || !feature.tier) {
        auto* lock = new GlyphLabel(amsd::kAiEffortLockGlyph, 14, amsd::aiEffortMutedText, row);
        lock->setObjectName(QStringLiteral("ai-effort-locked"));
        line->addWidget(lock, 0, Qt::AlignVCenter);
        return row;
    }

    auto* button = new Pressable(row);
    button->setObjectName(QStringLiteral("ai-effort-tier-button"));
    auto* content = new QWidget();
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(8, 4, 6, 4);
    inner->setSpacing(4);
    if (_savingKey == feature.key) {
        auto* busy = new AppSpinner(AppSpinnerSize::xs, content);
        busy->setObjectName(QStringLiteral("ai-effort-saving"));
        inner->addWidget(busy, 0, Qt::AlignVCenter);
    }
    auto* label = amsd::aiEffortText(tierButtonText(feature), AppleTypography::medium(), 12, amsd::aiEffortAccent,
                                     content);
    label->setObjectName(QStringLiteral("ai-effort-tier-label"));
    inner->addWidget(label, 0, Qt::AlignVCenter);
    inner->addWidget(new GlyphLabel(amsd::kAiEffortChevronDownGlyph, 12, amsd::aiEffortAccent, content), 0,
                     Qt::AlignVCenter);
    button->setContent(content);
    button->setInteractionEnabled(!_savingKey);
    button->setCursor(Qt::PointingHandCursor);
    QPointer<AiModelsSection> self(this);
    const QString key = feature.key;
    connect(button, &AppInteraction::tapped, this, [self, key] {
        if (self)
            spawn(self->pickTier(key), "AI effort tier pick");
    });
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

void AiModelsSection::replaceFeature(const Feature& feature)
{
    for (Feature& existing : _features) {
        if (existing.key == feature.key)
            existing = feature;
    }
}

QCoro::Task<void> AiModelsSection::pickTier(QString key)
{
    QPointer<AiModelsSection> self(this);
    std::optional<Feature> found;
    for (const Feature& feature : _features) {
        if (feature.key == key)
            found = feature;
    }
    if (!found || _savingKey)
        co_return;
    const Feature feature = *found;
    const QStringList tiers = _tiers;
    PanelBuilder builder = [feature, tiers](PanelRoute& route) -> QWidget* {
        auto* panel = new TierPanel(feature, tiers);
        QObject::connect(panel, &TierPanel::chosen, &route, [&route](const TierChoice& choice) { route.close(choice); });
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("ai-effort-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppInteraction::tapped, &route, [&route] { route.dismiss(); });
        auto* adaptive =
            new AdaptivePanel(AdaptivePanel::titleText(feature.label), panel, {cancel}, 360, 0, false, true);
        adaptive->setObjectName(QStringLiteral("ai-effort-panel"));
        return adaptive;
    };
    const std::optional<TierChoice> picked = co_await showAdaptivePanel<TierChoice>(this, std::move(builder));
    if (!self || !picked)
        co_return;
    const TierChoice current{feature.isOverride ? feature.tier : std::nullopt};
    if (*picked == current)
        co_return;
    co_await self->apply(feature, picked->tier);
}

QCoro::Task<void> AiModelsSection::apply(Feature feature, std::optional<QString> tier)
{
    QPointer<AiModelsSection> self(this);
    const QList<Feature> kept = _features;
    Feature shown = feature;
    shown.tier = tier ? tier : feature.defaultTier;
    shown.isOverride = tier.has_value();
    _savingKey = feature.key;
    replaceFeature(shown);
    renderList();

    const auto setFeatureTier = _calls.setFeatureTier;
    bool failed = false;
    std::optional<Feature> confirmed;
    try {
        const std::optional<Json> answer = co_await setFeatureTier(feature.key, tier);
        if (answer)
            confirmed = Feature::fromJson(*answer);
    } catch (const std::exception&) {
        failed = true; // put back below, with a way to try again
    }
    if (!self)
        co_return;
    if (confirmed && confirmed->key == feature.key)
        replaceFeature(*confirmed);
    if (failed) {
        _features = kept;
        if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
            SnackBarRequest request;
            request.text = QStringLiteral("Could not save the tier for ") + feature.label;
            request.actionLabel = QStringLiteral("Retry");
            request.durationMs = 0;
            request.onAction = [self, feature, tier] {
                if (self)
                    spawn(self->apply(feature, tier), "AI effort tier retry");
            };
            host->show(std::move(request));
        }
    }
    _savingKey.reset();
    renderList();
}

// The tier panel

AiModelsSection::TierPanel::TierPanel(const Feature& feature, const QStringList& tiers, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ai-effort-tier-panel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 4, 0, 4);
    _column->setSpacing(2);
    const bool onDefault = !feature.isOverride;
    const QString defaultTitle = feature.defaultTier
        ? QStringLiteral("Default · ") + tierLabel(*feature.defaultTier)
        : QStringLiteral("Default");
    const QString defaultDescription = feature.defaultTier ? tierDescription(*feature.defaultTier) : QString();
    addOption(QStringLiteral("default"), defaultTitle, defaultDescription, onDefault, TierChoice{});
    for (const QString& tier : tiers) {
        addOption(tier, tierLabel(tier), tierDescription(tier), !onDefault && feature.tier == tier,
                  TierChoice{tier});
    }
}

Pressable* AiModelsSection::TierPanel::option(const QString& name) const
{
    return _options.value(name, nullptr);
}

void AiModelsSection::TierPanel::addOption(const QString& name, const QString& title, const QString& description,
                                           bool checked, TierChoice choice)
{
    auto* option = new Pressable(this);
    option->setObjectName(QStringLiteral("ai-effort-option-") + name);
    option->setCursor(Qt::PointingHandCursor);
    option->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* content = new QWidget();
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(amsd::aiEffortText(title, AppleTypography::medium(), 13, amsd::aiEffortPrimaryText, content));
    if (!description.isEmpty()) {
        auto* second = amsd::aiEffortText(description, AppleTypography::regular(), 11, amsd::aiEffortMutedText,
                                          content);
        second->setObjectName(QStringLiteral("ai-effort-option-description"));
        texts->addWidget(second);
    }
    line->addLayout(texts, 1);
    if (checked) {
        auto* check = new GlyphLabel(amsd::kAiEffortCheckGlyph, 16, amsd::aiEffortAccent, content);
        check->setObjectName(QStringLiteral("ai-effort-option-check"));
        line->addWidget(check, 0, Qt::AlignVCenter);
        _checked = name;
    }
    option->setContent(content);
    connect(option, &AppInteraction::tapped, this, [this, choice] { Q_EMIT chosen(choice); });
    _options.insert(name, option);
    _column->addWidget(option);
}

} // namespace tolvik
