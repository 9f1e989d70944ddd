#pragma once

#include "providers/agents/ai_mode_notifier.h"
#include "providers/agents/ai_settings_calls.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace tolvik {

class AppSearchField;
class Pressable;

// "AI Effort" in the settings: per AI feature, how hard its model thinks (one
// of the effort tiers, or Default for the feature's built-in tier). Features
// come grouped and searchable with their model and its price; some are locked.
class AiModelsSection : public QWidget
{
public:
    // One AI feature as the backend reports it.
    struct Feature
    {
        QString key;
        QString label;
        QString group;
        QString model;
        std::optional<QString> tier;        // in effect: the user's or the default
        std::optional<QString> defaultTier; // built into the feature
        bool isOverride = false;            // `tier` is the user's choice
        bool locked = false;
        std::optional<QString> lockedReason;

        bool operator==(const Feature&) const = default;

        // Throws JsonFormatError for a missing or mistyped field.
        static Feature fromJson(const Json& value);
    };

    // The whole answer of the settings read.
    struct Settings
    {
        QList<Feature> features;
        QStringList groups;
        QStringList tiers;
        QMap<QString, AiModelPrice> pricing;

        // Throws JsonFormatError when any part has the wrong kind.
        static Settings fromJson(const Json& value);
    };

    // What the tier panel closed with; no tier means "Default".
    struct TierChoice
    {
        std::optional<QString> tier;
        bool operator==(const TierChoice&) const = default;
    };

    class TierPanel;

    // Calls left empty: those of a client of nobody, which sends no token. Loads when first shown.
    explicit AiModelsSection(AiSettingsCalls calls, QWidget* parent = nullptr);
    ~AiModelsSection() override;

    static const QStringList& defaultTiers();
    static QString tierLabel(const QString& tier);
    static QString tierDescription(const QString& tier);
    // The part of a model id after its last "/".
    static QString shortModel(const QString& model);
    // "$0.50 · $2.00" when the model is priced, else "".
    static QString price(const QMap<QString, AiModelPrice>& pricing, const QString& model);
    // The muted line under a feature's label.
    static QString featureSubtitle(const Feature& feature, const QMap<QString, AiModelPrice>& pricing);
    // "3 features · 1 custom", "1 feature".
    static QString groupSubtitle(int shown, int custom);
    // `query` is trimmed and lower-cased already.
    static bool matches(const Feature& feature, const QString& query);
    // What the tier button reads: the tier, or "Default · " and the tier.
    static QString tierButtonText(const Feature& feature);

    // Fetches and shows the settings; also what "Retry" does.
    [[nodiscard]] QCoro::Task<void> load();
    // Opens the tier panel for the feature and applies a new choice.
    [[nodiscard]] QCoro::Task<void> pickTier(QString key);
    // Saves a tier at once on screen; put back with a retry bar when refused.
    [[nodiscard]] QCoro::Task<void> apply(Feature feature, std::optional<QString> tier);

    bool isLoading() const { return _loading; }
    bool hasFailed() const { return _failed; }
    const QList<Feature>& features() const { return _features; }
    const QStringList& tiers() const { return _tiers; }
    const std::optional<QString>& savingKey() const { return _savingKey; }
    AppSearchField* searchField() const { return _search; }
    void setSearchText(const QString& text);
    // Groups shown now, in order, and whether each is open.
    QStringList shownGroups() const;
    bool isGroupExpanded(const QString& group) const;
    void setGroupExpanded(const QString& group, bool expanded);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyBottomClearance();
    void showPhase();
    void renderList();
    QWidget* buildGroup(const QString& group, const QList<Feature>& shown, QWidget* parent);
    QWidget* buildRow(const Feature& feature, QWidget* parent);
    QString tileIdentity(const QString& group) const;
    void replaceFeature(const Feature& feature);

    AiSettingsCalls _calls;
    QStackedLayout* _phases = nullptr;
    QWidget* _loadingPage = nullptr;
    QWidget* _failurePage = nullptr;
    QWidget* _listPage = nullptr;
    AppSearchField* _search = nullptr;
    QVBoxLayout* _groups = nullptr;
    QVBoxLayout* _page = nullptr;

    QList<Feature> _features;
    QStringList _groupOrder;
    QStringList _tiers;
    QMap<QString, AiModelPrice> _pricing;
    bool _loading = true;
    bool _failed = false;
    QString _searchText;
    QSet<QString> _expanded;
    // A tile's open state by its identity (group and whether a search is on).
    QHash<QString, bool> _tileOpen;
    std::optional<QString> _savingKey;
    bool _loadedOnce = false;
};

// The choices of one feature's tier: "Default" (with the built-in tier), then
// each tier; the current one carries a check mark. A tap closes with it.
class AiModelsSection::TierPanel : public QWidget
{
    Q_OBJECT

public:
    TierPanel(const Feature& feature, const QStringList& tiers, QWidget* parent = nullptr);

    // The option keyed "ai-effort-option-<tier>" or "ai-effort-option-default".
    Pressable* option(const QString& name) const;
    // Which option shows the check mark.
    QString checkedOption() const { return _checked; }

Q_SIGNALS:
    void chosen(const tolvik::AiModelsSection::TierChoice& choice);

private:
    void addOption(const QString& name, const QString& title, const QString& description, bool checked,
                   TierChoice choice);

    QVBoxLayout* _column;
    QHash<QString, Pressable*> _options;
    QString _checked;
};

} // namespace tolvik
