#pragma once

#include "screens/time_tracking/never_track_view.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class DesktopTrackerNotifier;
class KeyedList;
class ThemedLabel;
class TrackerRuleRow;
class WrapRow;

struct NeverTrackRulesOptions
{
    std::optional<QString> title;
    std::optional<QString> lead;
    QList<QWidget*> header; // taken over, shown above the cards
    bool collapsible = false;
};

// The never-track rules editor: a view over rules its host owns. Every edit goes out through
// changed() as a whole new rules value and shows once the host passes it back in.
class NeverTrackRules : public QWidget
{
    Q_OBJECT

public:
    enum class Section { apps, sites, browsers };

    explicit NeverTrackRules(NeverTrackRulesOptions options = {}, QWidget* parent = nullptr);
    ~NeverTrackRules() override;

    void setRules(const TrackerRules& rules);
    const TrackerRules& rules() const { return _rules; }
    // The installed list as the host has it (empty while it loads); filtered and sorted here.
    void setInstalledApps(std::vector<TrackerInstalledApp> apps);
    const std::vector<TrackerInstalledApp>& installedApps() const { return _installed; }
    void setComputer(NeverTrackComputer computer);
    // The answer to the last askWendoRequested(); none when Wendo was out of reach.
    void finishAsking(const std::optional<TrackerWendoAnswer>& counts);
    bool isAsking() const { return _asking; }
    std::optional<QString> askResult() const { return _askResult; }

    // The actions its controls take, also for hosts and tests.
    void addSite(const QString& text);
    void chooseLevel(Section section, const QString& key, TrackerLevel level);
    void removeRow(Section section, const QString& key);
    void expand(Section section);
    void setOpen(bool open);
    void askWendo();

    const std::vector<NeverTrackRow>& rows(Section section) const { return _rows[size_t(section)]; }
    const std::vector<NeverTrackRow>& repoRows() const { return _repoRows; }
    // The keys the section's list holds (its first five until expanded).
    QStringList listedKeys(Section section) const;
    bool isExpanded(Section section) const { return _expanded.count(section) > 0; }
    bool isOpen() const { return _open; }
    std::optional<QString> siteError() const { return _siteError; }
    QStringList offeredDomains() const { return _offered; }

    AppInput* searchField() const { return _search; }
    AppInput* siteField() const { return _site; }
    AppButton* addSiteButton() const { return _addSite; }
    AppButton* showAllButton(Section section) const { return _showAll[size_t(section)]; }
    AppButton* askWendoButton() const { return _askButton; }
    KeyedList* list(Section section) const { return _lists[size_t(section)]; }
    QWidget* installedLine() const;
    QWidget* noMatchLine() const;
    QWidget* reposCard() const { return _reposCard; }
    QWidget* content() const { return _content; }
    QList<QWidget*> recentButtons() const;
    QString summaryText() const;

Q_SIGNALS:
    void changed(const tolvik::TrackerRules& rules);
    // The host asks the assistant about these apps and answers with finishAsking().
    void askWendoRequested(const std::vector<tolvik::TrackerInstalledApp>& installed);

private:
    class RowDelegate;

    void refresh();
    void refreshApps(bool rebind);
    void refreshList(Section section, bool rebind);
    void refreshRecent();
    void refreshRepos();
    void emitChange(const TrackerRules& rules);
    const NeverTrackRow* rowFor(Section section, const QString& key) const;
    QWidget* buildLegend();
    QWidget* buildApps();
    QWidget* buildSites();
    QWidget* buildBrowsers();
    QWidget* buildListSection(Section section, QVBoxLayout* into);
    QWidget* buildAskRow();
    QWidget* buildCollapsibleHeader();

    NeverTrackRulesOptions _options;
    TrackerRules _rules;
    std::vector<TrackerInstalledApp> _installed;
    NeverTrackComputer _computer;

    std::array<std::vector<NeverTrackRow>, 3> _rows;
    std::vector<NeverTrackRow> _repoRows;
    QStringList _offered;
    std::set<Section> _expanded;
    std::optional<QString> _siteError;
    bool _open = false;
    bool _asking = false;
    std::optional<QString> _askResult;

    QWidget* _content = nullptr;
    AppInput* _search = nullptr;
    AppInput* _site = nullptr;
    AppButton* _addSite = nullptr;
    ThemedLabel* _siteErrorLine = nullptr;
    ThemedLabel* _installedLine = nullptr;
    ThemedLabel* _noMatch = nullptr;
    std::array<KeyedList*, 3> _lists{};
    std::array<AppButton*, 3> _showAll{};
    ThemedLabel* _recentLine = nullptr;
    QVBoxLayout* _recentHolder = nullptr;
    QPointer<WrapRow> _recentRow;
    QList<QPointer<AppButton>> _recentButtons;
    QWidget* _reposCard = nullptr;
    QVBoxLayout* _reposColumn = nullptr;
    AppButton* _askButton = nullptr;
    ThemedLabel* _askLine = nullptr;
    ThemedLabel* _summary = nullptr;
    QWidget* _chevron = nullptr;
};

// Answers the editor's "Ask Wendo" through the tracker `tracker` gives at the press (none: signed
// out, which reads as out of reach); an answer that lands after the editor is gone is dropped.
void bindNeverTrackAskWendo(NeverTrackRules& editor, std::function<DesktopTrackerNotifier*()> tracker);

} // namespace tolvik
