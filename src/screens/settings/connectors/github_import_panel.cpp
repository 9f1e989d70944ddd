#include "screens/settings/connectors/github_import_panel.h"

#include "core/connectors/import_progress.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/imports/external_import.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/settings/settings_text.h"
#include "screens/settings/source_imports.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kGitHubImportRefreshGlyph = 0xE145; // refresh-cw

// Built outside the coroutine: GCC 12 cannot keep a braced JSON literal in its frame.
Json githubImportStartBody(const QString& fullName, const QString& teamId)
{
    return Json{{"repo_full_name", fullName.toStdString()}, {"team_id", teamId.toStdString()}};
}

QString githubImportNoWorkspaceText()
{
    return QStringLiteral("Workspace still loading — try again in a moment.");
}

bool githubImportIsPrivate(const Json& repo)
{
    const auto flag = repo.find("private");
    return flag != repo.end() && flag->is_boolean() && flag->get<bool>();
}

QString githubImportText(const Json& row, const char* key)
{
    const auto value = row.is_object() ? row.find(key) : row.end();
    return row.is_object() && value != row.end() && value->is_string()
               ? QString::fromStdString(value->get<std::string>())
               : QString();
}

} // namespace

GitHubImportPanel::GitHubImportPanel(StateContainer& state, GitHubImportPanelOptions options, QWidget* parent)
    : QWidget(parent), _state(state), _options(std::move(options))
{
    setObjectName(QStringLiteral("github-import-panel"));
    if (!_options.calls.list)
        _options.calls = LibraryImportCalls::withTokens(_options.tokens);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    redraw();
    spawn(loadRepos(), "github import repos");

    _live = importProgressCatchUp(this, _options.progress, _options.onConnect, &GitHubImportPanel::applyProgress,
                                  &GitHubImportPanel::loadImports);
}

GitHubImportPanel::~GitHubImportPanel()
{
    if (_live)
        _live->dispose();
}

QString GitHubImportPanel::repoFullName(const Json& repo)
{
    if (const QString full = githubImportText(repo, "full_name"); !full.isEmpty())
        return full;
    return githubImportText(repo, "name");
}

bool GitHubImportPanel::isImporting(const QString& fullName) const
{
    for (const Json& row : _imports) {
        if (isRunningImport(row) && importRefNamesRepository(githubImportText(row, "source_ref"), fullName))
            return true;
    }
    return false;
}

QCoro::Task<void> GitHubImportPanel::loadRepos()
{
    QPointer<GitHubImportPanel> self(this);
    _loading = true;
    _detail.reset();
    redraw();
    const auto fetchRepos = _options.calls.gitHubRepos;
    try {
        const Json answer = co_await fetchRepos();
        if (self) {
            QList<Json> repos;
            if (answer.is_object()) {
                if (const auto list = answer.find("repos"); list != answer.end() && list->is_array()) {
                    for (const Json& repo : *list) {
                        if (repo.is_object())
                            repos.append(repo);
                    }
                }
            }
            self->_repos = std::move(repos);
        }
    } catch (const std::exception& error) {
        if (self)
            self->_detail = LibraryImportCalls::gitHubFailureText(error);
    }
    if (!self)
        co_return;
    self->_loading = false;
    self->redraw();
}

QCoro::Task<void> GitHubImportPanel::loadImports()
{
    QPointer<GitHubImportPanel> self(this);
    const std::optional<QString> teamId = _state.read(activeWorkspaceTeamIdProvider).state();
    const auto list = _options.calls.list;
    try {
        const QList<Json> rows = co_await list(teamId);
        if (self) {
            self->_imports = runningGitHubImports(rows);
            self->redraw();
        }
    } catch (const std::exception&) {
        // Quiet: the last list stays.
    }
    if (self)
        ++self->_importLoads;
}

QCoro::Task<void> GitHubImportPanel::startImport(QString fullName)
{
    // One start per repository at a time: a second tap while it is asked does nothing.
    if (_starting.contains(fullName) || isImporting(fullName))
        co_return;
    const std::optional<QString> teamId = _state.read(activeWorkspaceTeamIdProvider).state();
    if (!teamId || teamId->isEmpty()) {
        snack(githubImportNoWorkspaceText());
        co_return;
    }
    QPointer<GitHubImportPanel> self(this);
    _starting.append(fullName);
    redraw();
    const auto start = _options.calls.startGitHubImport;
    try {
        const Json answer = co_await start(githubImportStartBody(fullName, *teamId));
        if (self && answer.is_object())
            self->_imports.append(answer);
    } catch (const std::exception& error) {
        if (self)
            self->snack(QStringLiteral("Import failed: ") + LibraryImportCalls::gitHubFailureText(error));
    }
    if (!self)
        co_return;
    self->_starting.removeAll(fullName);
    self->redraw();
}

QCoro::Task<void> GitHubImportPanel::applyProgress(Json data)
{
    const std::optional<QList<Json>> next = applyImportProgress(_imports, data);
    if (!next)
        co_return;
    _imports = *next;
    redraw();
    bool allRunning = true;
    for (const Json& row : _imports)
        allRunning = allRunning && isRunningImport(row);
    if (allRunning)
        co_return;
    const QString importId = githubImportText(data, "import_id");
    QPointer<GitHubImportPanel> self(this);
    Scheduler::instance().singleShot(kFinishedShownMs, [self, importId] {
        if (!self)
            return;
        self->_imports = withoutFinishedImport(self->_imports, importId);
        self->redraw();
    });
}

void GitHubImportPanel::snack(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

QList<ImportProgressRow*> GitHubImportPanel::importRows() const
{
    QList<ImportProgressRow*> rows;
    for (const QPointer<ImportProgressRow>& row : _rows) {
        if (row)
            rows.append(row);
    }
    return rows;
}

AppButton* GitHubImportPanel::importButton(const QString& fullName) const
{
    if (!_content)
        return nullptr;
    for (AppButton* button : _content->findChildren<AppButton*>(QStringLiteral("github-import-start"))) {
        if (button->property("fullName").toString() == fullName)
            return button;
    }
    return nullptr;
}

void GitHubImportPanel::redraw()
{
    delete _content;
    _refresh = nullptr;
    _rows.clear();
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    for (const Json& row : _imports) {
        if (!row.is_object())
            continue;
        try {
            auto* shown = new ImportProgressRow(ExternalImport::fromJson(row), _content);
            _rows.append(shown);
            column->addWidget(shown);
        } catch (const std::exception&) {
            // A row the record cannot read is left out of the view only.
        }
    }

    auto* header = new QHBoxLayout;
    auto* title = new SettingsText(QStringLiteral("GitHub Repositories"), SettingsText::Role::body, {}, _content);
    title->setWeight(600);
    header->addWidget(title, 1);
    if (_loading) {
        header->addWidget(new AppSpinner(AppSpinnerSize::sm, _content));
    } else {
        _refresh = new AppButton(QString(), _content);
        _refresh->setObjectName(QStringLiteral("github-import-refresh"));
        _refresh->setIcon(kGitHubImportRefreshGlyph);
        _refresh->setVariant(AppButtonVariant::ghost);
        _refresh->setSize(AppButtonSize::iconSm);
        _refresh->setTooltip(QStringLiteral("Refresh repos"));
        connect(_refresh, &AppButton::tapped, this, [this] { spawn(loadRepos(), "github import repos"); });
        header->addWidget(_refresh);
    }
    column->addLayout(header);

    if (_detail) {
        auto* line = new SettingsText(*_detail, SettingsText::Role::caption,
                                      [](const AppTokens& tokens) { return tokens.color(ColorRole::Error); }, _content);
        line->setObjectName(QStringLiteral("github-import-detail"));
        line->setWordWrap(true);
        column->addWidget(line);
    } else if (!_repos.isEmpty() || _loading) {
        for (const Json& repo : _repos) {
            const QString fullName = repoFullName(repo);
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(new GlyphLabel(githubImportIsPrivate(repo) ? glyphs::kLock : glyphs::kGlobe, 14,
                                           [] { return currentTokens().ink(50); }, _content));
            auto* name = new SettingsText(fullName, SettingsText::Role::body, {}, _content);
            name->setObjectName(QStringLiteral("github-import-repo"));
            line->addWidget(name, 1);
            if (isImporting(fullName)) {
                line->addWidget(new AppSpinner(AppSpinnerSize::xs, _content));
            } else {
                auto* start = new AppButton(QStringLiteral("Import"), _content);
                start->setObjectName(QStringLiteral("github-import-start"));
                start->setProperty("fullName", fullName);
                start->setVariant(AppButtonVariant::ghost);
                start->setSize(AppButtonSize::xs);
                const bool starting = _starting.contains(fullName);
                start->setLoading(starting);
                start->setInteractionEnabled(!starting);
                connect(start, &AppButton::tapped, this,
                        [this, fullName] { spawn(startImport(fullName), "github import start"); });
                line->addWidget(start);
            }
            column->addLayout(line);
        }
    } else {
        auto* none = new SettingsText(QStringLiteral("No repositories found"), SettingsText::Role::caption,
                                      [](const AppTokens& tokens) { return tokens.ink(50); }, _content);
        none->setObjectName(QStringLiteral("github-import-empty"));
        column->addWidget(none);
    }
    _column->addWidget(_content);
}

} // namespace tolvik
