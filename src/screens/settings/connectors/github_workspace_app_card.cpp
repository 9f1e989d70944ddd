#include "screens/settings/connectors/github_workspace_app_card.h"

#include "core/features/feature_policy.h"
#include "core/links/desktop_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/connectors/github_names.h"
#include "providers/connectors/github_repositories_notifier.h"
#include "providers/connectors/github_workflow_grants_notifier.h"
#include "providers/connectors/github_workspace_app_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/github_pull_request_rules.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kGitHubAppOrganizationGlyph = 0xE290; // building-2
constexpr char32_t kGitHubAppUserGlyph = 0xE19F;         // user
constexpr char32_t kGitHubAppWarningGlyph = 0xE193;      // triangle-alert
constexpr char32_t kGitHubAppOpenGlyph = 0xE0B9;         // external-link
constexpr char32_t kGitHubAppPrivateGlyph = 0xE10B;      // lock
constexpr char32_t kGitHubAppPlusGlyph = 0xE13D;         // plus
constexpr char32_t kGitHubAppChevronUpGlyph = 0xE070;    // chevron-up
// The gap the connector page leaves above its sections.
constexpr int kGitHubAppGapAbove = 24;
const QString kGitHubAppTailKey = QStringLiteral("\x01tail");

QColor githubAppMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

QColor githubAppWarning()
{
    return currentTokens().colors.warning;
}

QColor githubAppError()
{
    return currentTokens().color(ColorRole::Error);
}

ThemedLabel* githubAppText(const QString& text, TextStyle style, std::function<QColor()> color, QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

ThemedLabel* githubAppHint(const QString& text, const TextStyle& hintStyle, QWidget* parent = nullptr)
{
    return githubAppText(text, hintStyle, githubAppMuted, parent);
}

// One line of text cut with an ellipsis to the width it gets.
class GitHubAppElidedLine final : public ThemedLabel
{
public:
    GitHubAppElidedLine(QString text, TextStyle style, std::function<QColor()> color, QWidget* parent = nullptr)
        : ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent), _full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_full);
    }

    void setFullText(const QString& text)
    {
        _full = text;
        setToolTip(text);
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }
    const QString& fullText() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        ThemedLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString _full;
};

// A button whose label gives way to a small spinner while it works.
void githubAppBusyButton(AppButton* button, const QString& label, bool busy)
{
    button->setLabel(busy ? QString() : label);
    button->setLoading(busy);
    button->setInteractionEnabled(!busy);
}

AppButton* githubAppTextButton(const QString& label, const QString& name, bool danger)
{
    auto* button = new AppButton(label);
    button->setObjectName(name);
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    if (danger)
        button->setForegroundColor(githubAppError());
    return button;
}

QWidget* githubAppHeaderRow(const QString& header, QWidget* parent)
{
    auto* title = new AppSectionHeader(header, parent);
    title->setObjectName(QStringLiteral("github-app-header"));
    title->setTag(new AlphaTag(true));
    return title;
}

void githubAppSnack(const QWidget* where, const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(where))
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

// The whole-width row that opens and closes the repository list.
class GitHubAppRepositoriesToggle final : public AppInteraction
{
public:
    explicit GitHubAppRepositoriesToggle(QWidget* parent = nullptr) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("github-app-repositories-toggle"));
        setFillWidth(true);
        setShrinkable(true);
    }

    void setOpen(bool open)
    {
        _open = open;
        update();
    }
    bool isOpen() const { return _open; }

protected:
    QSize contentSize() const override { return {160, 36}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setFont(AppleTypography::bodyStyle().withWeight(500).toFont());
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        const QRectF text = box.adjusted(0, 0, -24, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Repositories"));
        const QRectF chevron(box.right() - 18, box.center().y() - 9, 18, 18);
        paintAppGlyph(painter, chevron, _open ? kGitHubAppChevronUpGlyph : glyphs::kChevronDown, 16, githubAppMuted());
    }

private:
    bool _open = false;
};

// Unique list keys for the repositories, in order.
QStringList githubAppRepositoryKeys(const QList<GitHubRepository>& repositories)
{
    QStringList keys;
    QHash<QString, int> seen;
    for (const GitHubRepository& repository : repositories) {
        const int n = seen[repository.fullName]++;
        keys << (n == 0 ? repository.fullName : repository.fullName + QLatin1Char('#') + QString::number(n));
    }
    return keys;
}

// The message and "Retry" of a failed load.
QWidget* githubAppRetryRow(const TextStyle& hintStyle, ThemedLabel** text, AppButton** retry, QWidget* parent = nullptr)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("github-app-retry-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    *text = githubAppHint(QString(), hintStyle, row);
    line->addWidget(*text, 1);
    *retry = githubAppTextButton(QStringLiteral("Retry"), QStringLiteral("github-app-retry"), false);
    line->addWidget(*retry, 0, Qt::AlignVCenter);
    return row;
}

QWidget* githubAppCentredSpinner(AppSpinnerSize size, QWidget* parent = nullptr)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 8, 0, 8);
    line->addStretch(1);
    line->addWidget(new AppSpinner(size, box));
    line->addStretch(1);
    return box;
}

// The address sources, built outside the coroutines (GCC 12 keeps no lambda in a frame).
std::function<QCoro::Task<QString>()> githubAppInstallSource(QPointer<GitHubWorkspaceAppNotifier> app)
{
    return [app]() -> QCoro::Task<QString> {
        if (!app)
            throw std::runtime_error("The workspace is gone.");
        return app->installUrl();
    };
}

std::function<QCoro::Task<QString>()> githubAppLinkSource(QPointer<GitHubWorkspaceAppNotifier> app, QString name)
{
    return [app, name]() -> QCoro::Task<QString> {
        if (!app)
            throw std::runtime_error("The workspace is gone.");
        return app->linkUrl(name);
    };
}

} // namespace

TextStyle githubWorkspaceHintStyle()
{
    return AppleTypography::role(400, 10);
}

QString githubWorkspaceErrorText(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    if (const qsizetype at = text.indexOf(QStringLiteral("Exception: ")); at >= 0)
        text.remove(at, 11);
    return text;
}

GitHubGuestNote::GitHubGuestNote(const QString& header, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("github-app-guest-note"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kGitHubAppGapAbove, 0, 0);
    column->setSpacing(8);
    column->addWidget(githubAppHeaderRow(header, this));
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 12, 16, 12);
    auto* line = githubAppText(QStringLiteral("Workspace GitHub access is managed by its members."),
                               AppleTypography::captionStyle(), githubAppMuted, content);
    line->setObjectName(QStringLiteral("github-app-guest-text"));
    inner->addWidget(line);
    column->addWidget(new SettingsCard(content, this));
}

GitHubInstallationRow::GitHubInstallationRow(const GitHubInstallation& installation, bool canManage, bool unlinking,
                                             TextStyle hintStyle, QWidget* parent)
    : QWidget(parent), _installation(installation), _canManage(canManage), _unlinking(unlinking)
{
    setObjectName(QStringLiteral("github-app-installation-") + installation.id);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(new GlyphLabel(installation.isOrganization() ? kGitHubAppOrganizationGlyph : kGitHubAppUserGlyph, 18,
                                   githubAppMuted, this),
                    0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* login = new GitHubAppElidedLine(installation.accountLogin, AppleTypography::bodyStyle(),
                                          [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    login->setObjectName(QStringLiteral("github-app-installation-login"));
    texts->addWidget(login);
    auto* detail = githubAppHint(detailText(), hintStyle, this);
    detail->setObjectName(QStringLiteral("github-app-installation-detail"));
    texts->addWidget(detail);
    if (installation.suspended) {
        auto* suspended = githubAppText(QStringLiteral("Suspended"), AppleTypography::role(600, 11), githubAppWarning, this);
        suspended->setObjectName(QStringLiteral("github-app-installation-suspended"));
        texts->addWidget(suspended);
    }
    line->addLayout(texts, 1);
    if (canManage) {
        _unlink = githubAppTextButton(QStringLiteral("Unlink"), QStringLiteral("github-app-unlink"), true);
        githubAppBusyButton(_unlink, QStringLiteral("Unlink"), unlinking);
        line->addWidget(_unlink, 0, Qt::AlignVCenter);
    }
}

QString GitHubInstallationRow::detailText() const
{
    // Exactly "Organization"; any other kind reads as a user account.
    return (_installation.accountType == QLatin1String("Organization") ? QStringLiteral("Organization")
                                                                        : QStringLiteral("User"))
           + QStringLiteral(" · ")
           + (_installation.coversAllRepositories() ? QStringLiteral("All repositories")
                                                     : QStringLiteral("Selected repositories"));
}

// ---------------------------------------------------------------------------
// The repository list

class GitHubRepositoryList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(GitHubRepositoryList& owner) : _owner(owner) {}

    void setRepositories(const QStringList& keys, const QList<GitHubRepository>& repositories)
    {
        _byKey.clear();
        for (int i = 0; i < keys.size(); ++i)
            _byKey.insert(keys[i], repositories[i]);
    }

    QString rowKind(const QString& key) const override
    {
        return key == kGitHubAppTailKey ? QStringLiteral("tail") : QStringLiteral("repo");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        auto* row = new QWidget(parent);
        row->setFixedHeight(kRowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        if (kind == QLatin1String("tail")) {
            row->setObjectName(QStringLiteral("github-app-repositories-tail"));
            auto* spinner = new AppSpinner(AppSpinnerSize::xs, row);
            spinner->setObjectName(QStringLiteral("github-app-tail-spinner"));
            ThemedLabel* text = nullptr;
            AppButton* retry = nullptr;
            QWidget* retryRow = githubAppRetryRow(_owner._hintStyle, &text, &retry, row);
            text->setText(QStringLiteral("Couldn't load more."));
            retryRow->setObjectName(QStringLiteral("github-app-tail-retry"));
            GitHubRepositoryList* owner = &_owner;
            QObject::connect(retry, &AppInteraction::tapped, row, [owner] {
                if (owner->_state)
                    spawn(owner->_state->read(githubWorkspaceRepositoriesProvider(owner->_teamId)).retry(),
                          "github repositories retry");
            });
            line->addStretch(1);
            line->addWidget(spinner, 0, Qt::AlignVCenter);
            line->addWidget(retryRow, 100);
            line->addStretch(1);
            return row;
        }
        row->setObjectName(QStringLiteral("github-app-repository"));
        auto* icon = new GlyphLabel(glyphs::kGlobe, 14, githubAppMuted, row);
        icon->setObjectName(QStringLiteral("github-app-repository-icon"));
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto* name = new GitHubAppElidedLine(QString(), AppleTypography::bodySmStyle(),
                                             [] { return currentTokens().color(ColorRole::TextPrimary); }, row);
        name->setObjectName(QStringLiteral("github-app-repository-name"));
        line->addWidget(name, 1, Qt::AlignVCenter);
        auto* branch = githubAppHint(QString(), _owner._hintStyle, row);
        branch->setWordWrap(false);
        branch->setObjectName(QStringLiteral("github-app-repository-branch"));
        line->addWidget(branch, 0, Qt::AlignVCenter);
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (key == kGitHubAppTailKey) {
            bindTail(row);
            return;
        }
        const GitHubRepository repository = _byKey.value(key);
        row->findChild<GlyphLabel*>(QStringLiteral("github-app-repository-icon"))
            ->setGlyph(repository.isPrivate ? kGitHubAppPrivateGlyph : glyphs::kGlobe);
        static_cast<GitHubAppElidedLine*>(row->findChild<ThemedLabel*>(QStringLiteral("github-app-repository-name")))
            ->setFullText(repository.fullName);
        auto* branch = row->findChild<ThemedLabel*>(QStringLiteral("github-app-repository-branch"));
        branch->setText(repository.defaultBranch.value_or(QString()));
        branch->setVisible(repository.defaultBranch.has_value());
    }

    int measureRow(QWidget*, const QString&, int) const override { return kRowHeight; }
    int estimateHeight(const QString&, int) const override { return kRowHeight; }

private:
    void bindTail(QWidget* row)
    {
        if (!_owner._state)
            return;
        const GitHubRepositoriesState& s =
            _owner._state->read(githubWorkspaceRepositoriesProvider(_owner._teamId)).state();
        row->findChild<QWidget*>(QStringLiteral("github-app-tail-retry"))->setVisible(s.failed);
        row->findChild<AppSpinner*>(QStringLiteral("github-app-tail-spinner"))->setVisible(!s.failed);
        // Built only when it scrolls into view: the end is reached.
        if (!s.failed && !s.loadingMore)
            _owner.askForMore();
    }

    GitHubRepositoryList& _owner;
    QHash<QString, GitHubRepository> _byKey;
};

GitHubRepositoryList::GitHubRepositoryList(StateContainer& state, QString teamId, TextStyle hintStyle, QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId)), _hintStyle(std::move(hintStyle))
{
    setObjectName(QStringLiteral("github-app-repository-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _search = new AppSearchField(AppSearchFieldVariant::standard, this);
    _search->setObjectName(QStringLiteral("github-app-repository-search"));
    _search->setHintText(QStringLiteral("Search repositories"));
    column->addWidget(_search);

    _spinnerRow = githubAppCentredSpinner(AppSpinnerSize::md, this);
    _spinnerRow->setObjectName(QStringLiteral("github-app-repositories-loading"));
    column->addWidget(_spinnerRow);
    _message = githubAppHint(QString(), _hintStyle, this);
    _message->setObjectName(QStringLiteral("github-app-repositories-message"));
    column->addWidget(_message);
    _retryRow = githubAppRetryRow(_hintStyle, &_retryText, &_retry, this);
    _retryText->setText(QStringLiteral("Couldn't load repositories."));
    column->addWidget(_retryRow);

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("github-app-repositories"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setOverscan(0);
    // The card's surface shows through.
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    auto rows = std::make_unique<Rows>(*this);
    _rows = rows.get();
    _list->setDelegate(std::move(rows));
    column->addWidget(_list);

    GitHubRepositoriesNotifier& holder = state.read(githubWorkspaceRepositoriesProvider(_teamId));
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) {
        if (_state)
            _state->read(githubWorkspaceRepositoriesProvider(_teamId)).setQuery(text);
    });
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (_state)
            spawn(_state->read(githubWorkspaceRepositoriesProvider(_teamId)).retry(), "github repositories retry");
    });
    listen(holder, this, [this](const GitHubRepositoriesState&) { render(); });
    render();
}

GitHubRepositoryList::~GitHubRepositoryList()
{
    // The rows read the holder through this list: they go first.
    delete _list;
}

QString GitHubRepositoryList::messageText() const
{
    return _message->isHidden() ? QString() : _message->text();
}

bool GitHubRepositoryList::showsSpinner() const
{
    return !_spinnerRow->isHidden();
}

AppButton* GitHubRepositoryList::retryButton() const
{
    if (!_retryRow->isHidden())
        return _retry;
    if (QWidget* tail = _list->rowForKey(kGitHubAppTailKey)) {
        QWidget* failed = tail->findChild<QWidget*>(QStringLiteral("github-app-tail-retry"));
        if (failed && !failed->isHidden())
            return failed->findChild<AppButton*>(QStringLiteral("github-app-retry"));
    }
    return nullptr;
}

void GitHubRepositoryList::render()
{
    if (!_state)
        return;
    const GitHubRepositoriesState& s = _state->read(githubWorkspaceRepositoriesProvider(_teamId)).state();
    const bool empty = s.repositories.isEmpty();
    _spinnerRow->setVisible(s.loading);
    const bool emptyFailed = !s.loading && empty && s.failed;
    _retryRow->setVisible(emptyFailed);
    const bool emptyText = !s.loading && empty && !s.failed;
    if (emptyText) {
        _message->setText(s.query.isEmpty()
                              ? QStringLiteral("No repositories yet.")
                              : QStringLiteral("No repositories match \"") + s.query + QStringLiteral("\"."));
    }
    _message->setVisible(emptyText);

    const bool listed = !s.loading && !empty;
    QStringList keys = listed ? githubAppRepositoryKeys(s.repositories) : QStringList();
    _rows->setRepositories(keys, listed ? s.repositories : QList<GitHubRepository>());
    if (listed && s.next)
        keys << kGitHubAppTailKey;
    _list->setFixedHeight(int(std::min<qsizetype>(keys.size(), kRowsInView)) * kRowHeight);
    _list->setVisible(listed);
    _list->setKeys(keys);
    _list->keysChanged(_list->liveKeys());
}

void GitHubRepositoryList::askForMore()
{
    if (_moreAsked)
        return;
    _moreAsked = true;
    // After this frame, and only while the list is still on show.
    QTimer::singleShot(0, this, [this] {
        _moreAsked = false;
        if (!_state || !isVisible())
            return;
        GitHubRepositoriesNotifier& holder = _state->read(githubWorkspaceRepositoriesProvider(_teamId));
        const GitHubRepositoriesState& s = holder.state();
        if (!s.next || s.loadingMore || s.failed || !_list->rowForKey(kGitHubAppTailKey))
            return;
        spawn(holder.loadMore(), "github repositories next page");
    });
}

// ---------------------------------------------------------------------------
// The workflow grants

GitHubAddWorkflowGrantPanel::GitHubAddWorkflowGrantPanel(StateContainer& state, QString teamId, QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId))
{
    setObjectName(QStringLiteral("github-add-workflow-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _repo = new AppInput(AppInputVariant::standard, 1, this);
    _repo->setObjectName(QStringLiteral("github-add-workflow-repo"));
    _repo->setLabel(QStringLiteral("Repository"));
    _repo->setHintText(QStringLiteral("owner/name"));
    column->addWidget(_repo);
    _workflow = new AppInput(AppInputVariant::standard, 1, this);
    _workflow->setObjectName(QStringLiteral("github-add-workflow-file"));
    _workflow->setLabel(QStringLiteral("Workflow file"));
    _workflow->setHintText(QStringLiteral("deploy.yml"));
    column->addWidget(_workflow);

    SettingsSwitchRow::Options toggle;
    toggle.title = QStringLiteral("Allow when nobody is watching (e.g. an automation or CI watch)");
    toggle.value = false;
    toggle.onChanged = [this](bool on) {
        if (_saving)
            return;
        _unattended = on;
        render();
    };
    toggle.padding = QMargins(0, 6, 0, 6);
    _unattendedRow = new SettingsSwitchRow(std::move(toggle), this);
    _unattendedRow->setObjectName(QStringLiteral("github-add-workflow-unattended"));
    column->addWidget(_unattendedRow);

    _saveErrorLine = githubAppText(QString(), AppleTypography::bodySmStyle(), githubAppError, this);
    _saveErrorLine->setObjectName(QStringLiteral("github-add-workflow-error"));
    column->addWidget(_saveErrorLine);

    // The panel's actions: the adaptive panel takes them over.
    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("github-add-workflow-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _allow = new AppButton(QStringLiteral("Allow"));
    _allow->setObjectName(QStringLiteral("github-add-workflow-allow"));
    _allow->setVariant(AppButtonVariant::primary);

    QPointer<GitHubAddWorkflowGrantPanel> self(this);
    connect(_cancel, &AppInteraction::tapped, this, [self] {
        if (!self || self->_saving)
            return;
        if (PanelRoute* route = PanelRoute::of(self))
            route->dismiss();
    });
    connect(_allow, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->save(), "github workflow grant save");
    });
    connect(_workflow, &AppInput::submitted, this, [self](const QString&) {
        if (self)
            spawn(self->save(), "github workflow grant save");
    });
    QTimer::singleShot(0, _repo, [field = QPointer<QWidget>(_repo->editor())] {
        if (field)
            field->setFocus(Qt::PopupFocusReason);
    });
    render();
}

QCoro::Task<void> GitHubAddWorkflowGrantPanel::save()
{
    if (_saving || !_state)
        co_return;
    const QString repo = _repo->text().trimmed();
    const QString workflow = _workflow->text().trimmed();
    // Both checks always run, so both messages can show at once.
    _repoError = isValidRepoFullName(repo) ? std::nullopt
                                           : std::optional<QString>(QStringLiteral("Use owner/name, e.g. acme/api."));
    _workflowError = isValidWorkflowFile(workflow)
                         ? std::nullopt
                         : std::optional<QString>(QStringLiteral("Use the workflow file name, e.g. deploy.yml."));
    _saveError.reset();
    if (_repoError || _workflowError) {
        render();
        co_return;
    }
    _saving = true;
    render();
    QPointer<GitHubAddWorkflowGrantPanel> self(this);
    QPointer<GitHubWorkflowGrantsNotifier> holder(&_state->read(githubWorkflowGrantsProvider(_teamId)));
    std::optional<QString> failure;
    try {
        co_await holder->save(repo, workflow, _unattended);
    } catch (const std::exception& error) {
        failure = githubWorkspaceErrorText(error);
    }
    if (!self)
        co_return;
    if (!failure) {
        if (PanelRoute* route = PanelRoute::of(self))
            route->close(std::any(true));
        co_return;
    }
    self->_saving = false;
    self->_saveError = failure;
    self->render();
}

void GitHubAddWorkflowGrantPanel::render()
{
    _repo->setErrorText(_repoError.value_or(QString()));
    _workflow->setErrorText(_workflowError.value_or(QString()));
    _repo->setFieldEnabled(!_saving);
    _workflow->setFieldEnabled(!_saving);
    _unattendedRow->setValue(_unattended);
    _unattendedRow->setBusy(_saving);
    _saveErrorLine->setText(_saveError.value_or(QString()));
    _saveErrorLine->setVisible(_saveError.has_value());
    _cancel->setInteractionEnabled(!_saving);
    githubAppBusyButton(_allow, QStringLiteral("Allow"), _saving);
}

GitHubWorkflowGrantsSection::GitHubWorkflowGrantsSection(StateContainer& state, QString teamId, TextStyle hintStyle,
                                                         QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId)), _hintStyle(std::move(hintStyle))
{
    setObjectName(QStringLiteral("github-workflow-grants"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(githubAppText(QStringLiteral("Workflows Wendo may start"), AppleTypography::bodyStyle().withWeight(500),
                                    [] { return currentTokens().color(ColorRole::TextPrimary); }, this),
                      1);
    _allow = githubAppTextButton(QStringLiteral("Allow a workflow"), QStringLiteral("github-workflow-allow"), false);
    _allow->setIcon(kGitHubAppPlusGlyph);
    _allow->setParent(this);
    header->addWidget(_allow, 0, Qt::AlignVCenter);
    column->addLayout(header);
    connect(_allow, &AppInteraction::tapped, this, [this] { spawn(openAddPanel(), "github workflow add panel"); });

    column->addWidget(githubAppHint(
        QStringLiteral("Wendo can only start these workflows, and always asks first unless marked unattended."),
        _hintStyle, this));
    _status = githubAppHint(QString(), _hintStyle, this);
    _status->setObjectName(QStringLiteral("github-workflow-status"));
    column->addWidget(_status);
    _content = new QVBoxLayout;
    _content->setSpacing(6);
    column->addLayout(_content);

    listen(state.read(githubWorkflowGrantsProvider(_teamId)), this, [this](const GitHubWorkflowGrantsState&) { render(); });
    render();
}

QList<QWidget*> GitHubWorkflowGrantsSection::grantRows() const
{
    return _rows;
}

QString GitHubWorkflowGrantsSection::statusText() const
{
    return _status->isHidden() ? QString() : _status->text();
}

void GitHubWorkflowGrantsSection::render()
{
    if (!_state)
        return;
    const GitHubWorkflowGrantsState& s = _state->read(githubWorkflowGrantsProvider(_teamId)).state();
    const bool canManage = s.data && s.data->canManage;
    _allow->setVisible(canManage);

    for (QWidget* row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    while (QLayoutItem* item = _content->takeAt(0))
        delete item;

    QPointer<GitHubWorkflowGrantsSection> self(this);
    if (!s.data) {
        _status->hide();
        if (s.refreshFailed) {
            ThemedLabel* text = nullptr;
            AppButton* retry = nullptr;
            QWidget* row = githubAppRetryRow(_hintStyle, &text, &retry, this);
            row->setObjectName(QStringLiteral("github-workflow-retry-row"));
            text->setText(QStringLiteral("Couldn't load workflows."));
            githubAppBusyButton(retry, QStringLiteral("Retry"), s.refreshing);
            connect(retry, &AppInteraction::tapped, this, [self] {
                if (self && self->_state)
                    spawn(self->_state->read(githubWorkflowGrantsProvider(self->_teamId)).refreshGrants(),
                          "github workflow grants retry");
            });
            _content->addWidget(row);
            _rows.append(row);
        } else {
            QWidget* spinner = githubAppCentredSpinner(AppSpinnerSize::md, this);
            spinner->setObjectName(QStringLiteral("github-workflow-loading"));
            _content->addWidget(spinner);
            _rows.append(spinner);
        }
        return;
    }
    if (s.data->grants.isEmpty()) {
        _status->setText(QStringLiteral("No workflows allowed yet."));
        _status->show();
        return;
    }
    _status->hide();
    for (const GitHubWorkflowGrant& grant : s.data->grants) {
        const bool busy = s.busy.contains(grant.id);
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("github-workflow-grant-") + grant.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new GitHubAppElidedLine(grant.repo + QStringLiteral(" · ") + grant.workflow,
                                              AppleTypography::bodySmStyle(),
                                              [] { return currentTokens().color(ColorRole::TextPrimary); }, row);
        title->setObjectName(QStringLiteral("github-workflow-grant-title"));
        texts->addWidget(title);
        auto* mode = githubAppHint(grant.unattended ? QStringLiteral("Can run unattended") : QStringLiteral("Needs approval"),
                                   _hintStyle, row);
        mode->setObjectName(QStringLiteral("github-workflow-grant-mode"));
        texts->addWidget(mode);
        line->addLayout(texts, 1);
        if (canManage) {
            if (busy) {
                auto* spinner = new AppSpinner(AppSpinnerSize::xs, row);
                spinner->setObjectName(QStringLiteral("github-workflow-grant-busy"));
                line->addWidget(spinner, 0, Qt::AlignVCenter);
            } else {
                auto* toggle = new AppSwitch(row);
                toggle->setObjectName(QStringLiteral("github-workflow-grant-switch"));
                toggle->setSwitchSize(AppSwitchSize::md);
                toggle->setValueAtOnce(grant.unattended);
                toggle->setSemanticLabel(QStringLiteral("Allow when nobody is watching"));
                toggle->setToolTip(QStringLiteral("Allow when nobody is watching"));
                // The switch follows the stored grant only.
                connect(toggle, &AppSwitch::toggled, this, [self, grant](bool on) {
                    if (self)
                        spawn(self->toggle(grant, on), "github workflow grant switch");
                });
                line->addWidget(toggle, 0, Qt::AlignVCenter);
            }
            AppButton* remove = githubAppTextButton(QStringLiteral("Remove"), QStringLiteral("github-workflow-grant-remove"), true);
            remove->setInteractionEnabled(!busy);
            connect(remove, &AppInteraction::tapped, this, [self, grant] {
                if (self)
                    spawn(self->remove(grant), "github workflow grant remove");
            });
            line->addWidget(remove, 0, Qt::AlignVCenter);
        }
        _content->addWidget(row);
        _rows.append(row);
    }
}

void GitHubWorkflowGrantsSection::snack(const QString& text)
{
    githubAppSnack(this, text);
}

QCoro::Task<void> GitHubWorkflowGrantsSection::openAddPanel()
{
    if (!_state)
        co_return;
    QPointer<StateContainer> state = _state;
    const QString teamId = _teamId;
    PanelBuilder builder = [state, teamId](PanelRoute&) -> QWidget* {
        auto* body = new GitHubAddWorkflowGrantPanel(*state, teamId);
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Allow a workflow")), body,
                                 {body->cancelButton(), body->allowButton()}, GitHubAddWorkflowGrantPanel::kWidth, 0,
                                 false, true);
    };
    const std::optional<bool> added = co_await showAdaptivePanel<bool>(this, std::move(builder));
    Q_UNUSED(added);
}

QCoro::Task<void> GitHubWorkflowGrantsSection::toggle(GitHubWorkflowGrant grant, bool unattended)
{
    if (!_state)
        co_return;
    QPointer<GitHubWorkflowGrantsSection> self(this);
    GitHubWorkflowGrantsNotifier& holder = _state->read(githubWorkflowGrantsProvider(_teamId));
    try {
        co_await holder.setUnattended(grant, unattended);
    } catch (const std::exception& error) {
        if (self)
            self->snack(QStringLiteral("Could not update ") + grant.workflow + QStringLiteral(": ")
                        + githubWorkspaceErrorText(error));
    }
}

QCoro::Task<void> GitHubWorkflowGrantsSection::remove(GitHubWorkflowGrant grant)
{
    if (!_state)
        co_return;
    QPointer<GitHubWorkflowGrantsSection> self(this);
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool confirmed =
        co_await confirmAdaptive(this, QStringLiteral("Remove ") + grant.workflow + QStringLiteral("?"),
                                 QStringLiteral("Wendo will no longer be able to start this workflow in ") + grant.repo
                                     + QStringLiteral("."),
                                 QStringLiteral("Remove"), options);
    if (!confirmed || !self || !self->_state)
        co_return;
    GitHubWorkflowGrantsNotifier& holder = self->_state->read(githubWorkflowGrantsProvider(self->_teamId));
    try {
        co_await holder.remove(grant.id);
    } catch (const std::exception& error) {
        if (self)
            self->snack(QStringLiteral("Could not remove ") + grant.workflow + QStringLiteral(": ")
                        + githubWorkspaceErrorText(error));
    }
}

// ---------------------------------------------------------------------------
// The body

GitHubWorkspaceAppBody::GitHubWorkspaceAppBody(StateContainer& state, QString teamId, QString header, QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId)), _header(std::move(header)),
      _hintStyle(githubWorkspaceHintStyle())
{
    setObjectName(QStringLiteral("github-app-body"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _shown = new QWidget(this);
    _shown->setContentsMargins(0, kGitHubAppGapAbove, 0, 0);
    outer->addWidget(_shown);
    auto* column = new QVBoxLayout(_shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(githubAppHeaderRow(_header, _shown));

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(10);
    inner->addWidget(githubAppHint(
        QStringLiteral("Every member's cloud computers, and a terminal started on a computer with no repository, can "
                       "clone repositories from these GitHub accounts. Opening pull requests still uses each person's "
                       "own GitHub connection."),
        _hintStyle, content));

    _refreshFailedRow = new QWidget(content);
    _refreshFailedRow->setObjectName(QStringLiteral("github-app-refresh-failed"));
    auto* failedLine = new QHBoxLayout(_refreshFailedRow);
    failedLine->setContentsMargins(0, 0, 0, 0);
    failedLine->setSpacing(6);
    failedLine->addWidget(new GlyphLabel(kGitHubAppWarningGlyph, 14, githubAppWarning, _refreshFailedRow), 0,
                          Qt::AlignVCenter);
    failedLine->addWidget(githubAppText(QStringLiteral("Couldn't refresh. Showing the last-known links."),
                                        AppleTypography::bodySmStyle(), githubAppWarning, _refreshFailedRow),
                          1);
    _retry = githubAppTextButton(QStringLiteral("Retry"), QStringLiteral("github-app-refresh-retry"), false);
    _retry->setParent(_refreshFailedRow);
    failedLine->addWidget(_retry, 0, Qt::AlignVCenter);
    inner->addWidget(_refreshFailedRow);
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (GitHubWorkspaceAppNotifier* app = holder())
            spawn(app->refreshInstallations(), "github app refresh");
    });

    _noAccounts = githubAppHint(QStringLiteral("No GitHub accounts linked yet."), _hintStyle, content);
    _noAccounts->setObjectName(QStringLiteral("github-app-none-linked"));
    inner->addWidget(_noAccounts);
    _installationsColumn = new QVBoxLayout;
    _installationsColumn->setSpacing(4);
    inner->addLayout(_installationsColumn);

    _manage = new QWidget(content);
    _manage->setObjectName(QStringLiteral("github-app-manage"));
    auto* manageColumn = new QVBoxLayout(_manage);
    manageColumn->setContentsMargins(0, 4, 0, 0);
    manageColumn->setSpacing(8);
    auto* buttons = new WrapRow(8, _manage);
    _install = new AppButton(QStringLiteral("Install on GitHub"));
    _install->setObjectName(QStringLiteral("github-app-install"));
    _install->setVariant(AppButtonVariant::primary);
    _install->setSize(AppButtonSize::sm);
    _install->setIcon(kGitHubAppOpenGlyph);
    buttons->add(_install);
    _link = new AppButton(QStringLiteral("Link an existing installation"));
    _link->setObjectName(QStringLiteral("github-app-link"));
    _link->setVariant(AppButtonVariant::outline);
    _link->setSize(AppButtonSize::sm);
    _link->setIcon(kGitHubAppOpenGlyph);
    buttons->add(_link);
    manageColumn->addWidget(buttons);
    manageColumn->addWidget(githubAppHint(QStringLiteral("Installed the app on GitHub itself? Link names one account or "
                                                         "organisation you manage there, and links only that one."),
                                          _hintStyle, _manage));
    inner->addWidget(_manage);
    connect(_install, &AppInteraction::tapped, this, [this] { spawn(install(), "github app install"); });
    connect(_link, &AppInteraction::tapped, this, [this] { spawn(linkExisting(), "github app link"); });

    _askAnAdmin = githubAppHint(QStringLiteral("Ask a workspace owner or admin to link a GitHub account."), _hintStyle,
                                content);
    _askAnAdmin->setObjectName(QStringLiteral("github-app-ask-admin"));
    inner->addWidget(_askAnAdmin);

    _linked = new QWidget(content);
    _linked->setObjectName(QStringLiteral("github-app-linked"));
    _linkedColumn = new QVBoxLayout(_linked);
    _linkedColumn->setContentsMargins(0, 0, 0, 0);
    _linkedColumn->setSpacing(10);
    inner->addWidget(_linked);
    _shown->layout()->addWidget(new SettingsCard(content, _shown));

    // Installations made or removed in the browser show on coming back.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
            if (appState == Qt::ApplicationActive)
                spawn(refreshOnReturn(), "github app foreground refresh");
        });
    }
    listen(state.read(githubWorkspaceAppProvider(_teamId)), this, [this](const GitHubWorkspaceAppState&) { render(); });
    render();
}

GitHubWorkspaceAppNotifier* GitHubWorkspaceAppBody::holder() const
{
    return _state ? &_state->read(githubWorkspaceAppProvider(_teamId)) : nullptr;
}

bool GitHubWorkspaceAppBody::showsCard() const
{
    return !_shown->isHidden();
}

bool GitHubWorkspaceAppBody::showsRefreshFailed() const
{
    return !_shown->isHidden() && !_refreshFailedRow->isHidden();
}

bool GitHubWorkspaceAppBody::showsNoAccounts() const
{
    return !_shown->isHidden() && !_noAccounts->isHidden();
}

bool GitHubWorkspaceAppBody::showsAskAnAdmin() const
{
    return !_shown->isHidden() && !_askAnAdmin->isHidden();
}

void GitHubWorkspaceAppBody::render()
{
    GitHubWorkspaceAppNotifier* app = holder();
    if (!app)
        return;
    const GitHubWorkspaceAppState& s = app->state();
    // Nothing, not even the header, until the app is known to be set up.
    if (!s.data || !s.data->configured) {
        _shown->hide();
        renderLinked(false);
        return;
    }
    const GitHubInstallations& data = *s.data;
    _shown->show();

    _refreshFailedRow->setVisible(s.refreshFailed);
    githubAppBusyButton(_retry, QStringLiteral("Retry"), s.refreshing);
    _noAccounts->setVisible(data.installations.isEmpty());

    bool same = _installationRows.size() == data.installations.size();
    for (int i = 0; same && i < _installationRows.size(); ++i) {
        const GitHubInstallationRow* row = _installationRows[i];
        const GitHubInstallation& installation = data.installations[i];
        same = row->installation() == installation && row->canManage() == data.canManage
               && row->isUnlinking() == s.unlinking.contains(installation.id);
    }
    if (!same) {
        for (GitHubInstallationRow* row : std::as_const(_installationRows)) {
            row->hide();
            row->deleteLater();
        }
        _installationRows.clear();
        QPointer<GitHubWorkspaceAppBody> self(this);
        for (const GitHubInstallation& installation : data.installations) {
            auto* row = new GitHubInstallationRow(installation, data.canManage, s.unlinking.contains(installation.id),
                                                  _hintStyle, _shown);
            if (AppButton* unlinkButton = row->unlinkButton()) {
                connect(unlinkButton, &AppInteraction::tapped, this, [self, installation] {
                    if (self)
                        spawn(self->unlink(installation), "github app unlink");
                });
            }
            _installationsColumn->addWidget(row);
            _installationRows.append(row);
        }
    }

    _manage->setVisible(data.canManage);
    _askAnAdmin->setVisible(!data.canManage);
    _install->setLoading(s.installing);
    _install->setInteractionEnabled(!s.installing);
    _link->setLoading(s.linking);
    _link->setInteractionEnabled(!s.linking);
    renderLinked(!data.installations.isEmpty());
}

void GitHubWorkspaceAppBody::renderLinked(bool linked)
{
    _linked->setVisible(linked);
    if (!linked) {
        // The sections below (and their holders) live only while an account is linked.
        if (_repositoriesHeader) {
            while (QLayoutItem* item = _linkedColumn->takeAt(0)) {
                if (QWidget* widget = item->widget())
                    widget->deleteLater();
                delete item;
            }
            _repositoriesHeader = nullptr;
            _repositoryList = nullptr;
            _rules = nullptr;
            _grants = nullptr;
            _repositoriesOpen = false;
        }
        return;
    }
    if (_repositoriesHeader || !_state)
        return;
    _linkedColumn->addWidget(new SettingsDivider(SettingsDividerInset::content, _linked));
    auto* toggle = new GitHubAppRepositoriesToggle(_linked);
    connect(toggle, &AppInteraction::tapped, this, [this] { setRepositoriesOpen(!_repositoriesOpen); });
    _repositoriesHeader = toggle;
    _linkedColumn->addWidget(toggle);
    _linkedColumn->addWidget(new SettingsDivider(SettingsDividerInset::content, _linked));
    _rules = new GitHubPullRequestRules(*_state, _teamId, _hintStyle, _linked);
    _linkedColumn->addWidget(_rules);
    _linkedColumn->addWidget(new SettingsDivider(SettingsDividerInset::content, _linked));
    _grants = new GitHubWorkflowGrantsSection(*_state, _teamId, _hintStyle, _linked);
    _linkedColumn->addWidget(_grants);
}

void GitHubWorkspaceAppBody::setRepositoriesOpen(bool open)
{
    if (!_repositoriesHeader || open == _repositoriesOpen || !_state)
        return;
    _repositoriesOpen = open;
    static_cast<GitHubAppRepositoriesToggle*>(_repositoriesHeader)->setOpen(open);
    if (open) {
        _repositoryList = new GitHubRepositoryList(*_state, _teamId, _hintStyle, _linked);
        _linkedColumn->insertWidget(_linkedColumn->indexOf(_repositoriesHeader) + 1, _repositoryList);
    } else {
        // Its search and its holder go with it.
        delete _repositoryList;
        _repositoryList = nullptr;
    }
}

void GitHubWorkspaceAppBody::showError(const QString& prefix, const QString& error)
{
    githubAppSnack(this, prefix + QStringLiteral(": ") + error);
}

QCoro::Task<void> GitHubWorkspaceAppBody::openOnGitHub(std::function<QCoro::Task<QString>()> source, QString prefix)
{
    QPointer<GitHubWorkspaceAppBody> self(this);
    QString failure;
    try {
        const QString url = co_await source();
        if (!openWebLink(url))
            failure = QStringLiteral("Could not open the browser");
    } catch (const std::exception& error) {
        failure = githubWorkspaceErrorText(error);
    }
    if (!failure.isEmpty() && self)
        self->showError(prefix, failure);
}

QCoro::Task<void> GitHubWorkspaceAppBody::install()
{
    QPointer<GitHubWorkspaceAppNotifier> app(holder());
    if (!app || app->state().installing)
        co_return;
    co_await openOnGitHub(githubAppInstallSource(app), QStringLiteral("Could not start the GitHub install"));
}

QCoro::Task<void> GitHubWorkspaceAppBody::linkExisting()
{
    QPointer<GitHubWorkspaceAppNotifier> app(holder());
    if (!app || app->state().linking)
        co_return;
    QPointer<GitHubWorkspaceAppBody> self(this);
    PanelBuilder builder = [](PanelRoute& route) -> QWidget* {
        auto* field = new AppInput(AppInputVariant::standard, 1);
        field->setObjectName(QStringLiteral("github-app-link-account"));
        field->setLabel(QStringLiteral("GitHub account or organisation"));
        field->setHintText(QStringLiteral("e.g. acme-org"));
        QPointer<PanelRoute> target(&route);
        QObject::connect(field, &AppInput::submitted, field, [target](const QString& text) {
            if (target)
                target->close(std::any(text));
        });
        QTimer::singleShot(0, field, [editor = QPointer<QWidget>(field->editor())] {
            if (editor)
                editor->setFocus(Qt::PopupFocusReason);
        });
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("github-app-link-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppInteraction::tapped, cancel, [target] {
            if (target)
                target->dismiss();
        });
        auto* proceed = new AppButton(QStringLiteral("Continue on GitHub"));
        proceed->setObjectName(QStringLiteral("github-app-link-continue"));
        proceed->setVariant(AppButtonVariant::primary);
        QObject::connect(proceed, &AppInteraction::tapped, proceed, [target, field] {
            if (target)
                target->close(std::any(field->text()));
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Link an existing installation")), field,
                                 {cancel, proceed}, GitHubAddWorkflowGrantPanel::kWidth, 0, false, true);
    };
    const std::optional<QString> typed = co_await showAdaptivePanel<QString>(this, std::move(builder));
    if (!self || !app)
        co_return;
    const QString name = normalizeGitHubLogin(typed.value_or(QString()));
    if (name.isEmpty())
        co_return;
    if (!isValidGitHubLogin(name)) {
        // Nothing is sent for a name GitHub could not have.
        self->showError(QStringLiteral("Could not start linking"), name + QStringLiteral(" is not a GitHub account name"));
        co_return;
    }
    co_await self->openOnGitHub(githubAppLinkSource(app, name), QStringLiteral("Could not start linking an installation"));
}

QCoro::Task<void> GitHubWorkspaceAppBody::unlink(GitHubInstallation installation)
{
    QPointer<GitHubWorkspaceAppBody> self(this);
    const QString login = installation.accountLogin;
    PanelBuilder builder = [login](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> target(&route);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("github-app-unlink-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppInteraction::tapped, cancel, [target] {
            if (target)
                target->close(std::any(false));
        });
        auto* confirm = new AppButton(QStringLiteral("Unlink"));
        confirm->setObjectName(QStringLiteral("github-app-unlink-confirm"));
        confirm->setVariant(AppButtonVariant::destructive);
        QObject::connect(confirm, &AppInteraction::tapped, confirm, [target] {
            if (target)
                target->close(std::any(true));
        });
        return new AdaptivePanel(
            AdaptivePanel::titleText(QStringLiteral("Unlink ") + login + QStringLiteral("?")),
            AdaptivePanel::messageText(QStringLiteral("Cloud computers in this workspace will stop cloning its repositories. "
                                                      "The Brisko app stays installed on GitHub; remove it there to revoke "
                                                      "its access completely.")),
            {cancel, confirm}, GitHubAddWorkflowGrantPanel::kWidth, 0, false, true);
    };
    const std::optional<bool> answer = co_await showAdaptivePanel<bool>(this, std::move(builder));
    if (answer != true || !self)
        co_return;
    GitHubWorkspaceAppNotifier* app = self->holder();
    if (!app)
        co_return;
    try {
        co_await app->unlink(installation.id);
    } catch (const std::exception& error) {
        if (self)
            self->showError(QStringLiteral("Could not unlink ") + login, githubWorkspaceErrorText(error));
    }
}

QCoro::Task<void> GitHubWorkspaceAppBody::refreshOnReturn()
{
    GitHubWorkspaceAppNotifier* app = holder();
    if (!app)
        co_return;
    spawn(app->refreshInstallations(), "github app refresh on return");
    if (_repositoriesOpen && _repositoryList && _state) {
        GitHubRepositoriesNotifier& repositories = _state->read(githubWorkspaceRepositoriesProvider(_teamId));
        co_await repositories.search(repositories.state().query);
    }
}

// ---------------------------------------------------------------------------
// The card

GitHubWorkspaceAppCard::GitHubWorkspaceAppCard(StateContainer& state, QString header, QWidget* parent)
    : QWidget(parent), _state(state), _header(std::move(header))
{
    setObjectName(QStringLiteral("github-workspace-app-card"));
    // Takes no room at all when it shows nothing, its gap above included.
    setProperty("spacesItself", true);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::githubTeamAccess)), this,
           [this](const FeaturePolicyDecision&) { decide(); });
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { decide(); });
    listen(state.read(personalTeamIdProvider), this, [this](const std::optional<QString>&) { decide(); });
    listen(state.read(isActiveWorkspaceGuestProvider), this, [this](const bool&) { decide(); });
    decide();
}

void GitHubWorkspaceAppCard::decide()
{
    const bool available = _state.read(featurePolicyDecisionProvider(AppFeature::githubTeamAccess)).state().available;
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    const std::optional<QString> personal = _state.read(personalTeamIdProvider).state();
    const bool none = !available || !team || team == personal;
    const bool guest = !none && _state.read(isActiveWorkspaceGuestProvider).state();

    if (none || guest || (_body && _body->teamId() != *team)) {
        delete _body;
        _body = nullptr;
    }
    if (!guest) {
        delete _guest;
        _guest = nullptr;
    }
    if (guest && !_guest) {
        _guest = new GitHubGuestNote(_header, this);
        _column->addWidget(_guest);
    }
    if (!none && !guest && !_body) {
        _body = new GitHubWorkspaceAppBody(_state, *team, _header, this);
        _column->addWidget(_body);
    }
}

} // namespace tolvik
