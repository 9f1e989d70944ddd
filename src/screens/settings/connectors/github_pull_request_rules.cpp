#include "screens/settings/connectors/github_pull_request_rules.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/repository_pr_rules_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "screens/chat/views/picking/chat_room_picker_binding.h"
#include "providers/chat/rooms/chat_room_display_name.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <any>

namespace tolvik {

namespace {

constexpr char32_t kPrRulesBranchGlyph = 0xE0E2; // git-branch

ThemedLabel* prRulesText(const QString& text, TextStyle style, ColorRole role, QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The repository's name on one line, cut with an ellipsis.
class PrRulesRepositoryName final : public ThemedLabel
{
public:
    explicit PrRulesRepositoryName(QString name)
        : ThemedLabel(
              name, [] { return AppleTypography::bodyStyle().withWeight(AppleTypography::semibold()).toFont(); },
              [] { return currentTokens().color(ColorRole::TextPrimary); }),
          _name(std::move(name))
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_name);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        ThemedLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(_name, Qt::ElideRight, event->size().width()));
    }

private:
    QString _name;
};

} // namespace

QList<ChatRoom> resultsRoomChoices(const QList<ChatRoom>& rooms, const QString& teamId)
{
    QList<ChatRoom> choices;
    for (const ChatRoom& room : rooms) {
        if (room.teamId == teamId && !room.parentRoomId && room.type != ChatRoomType::direct)
            choices.append(room);
    }
    return choices;
}

QString ResultsRoomPanel::lineFor(const QString& repository, bool thenAutoStart)
{
    if (thenAutoStart)
        return QStringLiteral("Automatic reviews post their results here. Choose a room to switch them on.");
    return QStringLiteral("Where results for ") + repository + QStringLiteral(" are posted.");
}

ResultsRoomPanel::ResultsRoomPanel(StateContainer& state, QString teamId, QString repository,
                                   std::optional<QString> currentRoomId, bool thenAutoStart, PanelRoute* route,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("results-room-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = prRulesText(lineFor(repository, thenAutoStart), AppleTypography::bodySmStyle(), ColorRole::TextSecondary);
    line->setObjectName(QStringLiteral("results-room-line"));
    column->addWidget(line);

    QPointer<PanelRoute> target(route);
    ChatRoomPickerList::Options options;
    options.rooms = resultsRoomChoices(state.read(chatRoomsProvider).state(), teamId);
    options.isPicked = [currentRoomId](const QString& roomId) { return currentRoomId == roomId; };
    options.emptyText = QStringLiteral("You are not in any rooms in this workspace");
    _picker = new ChatRoomPickerList(std::move(options), this);
    bindChatRoomPickerNames(*_picker, state);
    connect(_picker, &ChatRoomPickerList::roomSelected, this, [target](const ChatRoom& picked) {
        if (target)
            target->close(std::any(picked));
    });
    _picker->setFixedHeight(kListHeight);
    column->addWidget(_picker);

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("results-room-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppInteraction::tapped, this, [target] {
        if (target)
            target->dismiss();
    });
}

GitHubRepositoryRules::GitHubRepositoryRules(StateContainer& state, QString teamId, RepositoryPrSettings settings,
                                             std::optional<QString> error, TextStyle hintStyle, QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId)), _settings(std::move(settings)),
      _errorText(std::move(error))
{
    setObjectName(QStringLiteral("pr-rules-") + _settings.repository);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(
        new GlyphLabel(kPrRulesBranchGlyph, 14, [] { return currentTokens().color(ColorRole::TextSecondary); }));
    nameLine->addWidget(new PrRulesRepositoryName(_settings.repository), 1);
    column->addLayout(nameLine);

    _error = prRulesText(QString(), AppleTypography::captionStyle(), ColorRole::Error, this);
    _error->setObjectName(QStringLiteral("pr-rules-error"));
    column->addWidget(_error);

    SettingsSwitchRow::Options toggle;
    toggle.title = QStringLiteral("Review new pull requests automatically");
    toggle.subtitle = QStringLiteral("Each new pull request gets a computer that builds it, reviews it and runs its tests.");
    toggle.value = _settings.prAutoStart;
    toggle.onChanged = [this](bool on) { switchChanged(on); };
    toggle.padding = QMargins(0, 6, 0, 6);
    _autoStart = new SettingsSwitchRow(std::move(toggle), this);
    _autoStart->setObjectName(QStringLiteral("pr-rules-auto-start"));
    column->addWidget(_autoStart);

    auto* roomLine = new QHBoxLayout;
    roomLine->setSpacing(12);
    auto* roomText = new QVBoxLayout;
    roomText->setSpacing(2);
    roomText->addWidget(prRulesText(QStringLiteral("Post results to"), AppleTypography::bodyStyle(), ColorRole::TextPrimary));
    roomText->addWidget(prRulesText(QStringLiteral("Where the review, tests and preview link are posted."), hintStyle,
                                    ColorRole::TextSecondary));
    roomLine->addLayout(roomText, 1);
    _roomButton = new AppButton;
    _roomButton->setObjectName(QStringLiteral("pr-rules-room"));
    _roomButton->setVariant(AppButtonVariant::outline);
    _roomButton->setSize(AppButtonSize::sm);
    connect(_roomButton, &AppInteraction::tapped, this, [this] { spawn(pickRoom(false), "pr results room"); });
    roomLine->addWidget(_roomButton, 0, Qt::AlignVCenter);
    column->addLayout(roomLine);
    render();
}

void GitHubRepositoryRules::setRule(RepositoryPrSettings settings, std::optional<QString> error)
{
    _settings = std::move(settings);
    _errorText = std::move(error);
    render();
}

QString GitHubRepositoryRules::roomLabel() const
{
    if (!_settings.prResultsRoomId || !_state)
        return QStringLiteral("Choose a room");
    for (const ChatRoom& room : _state->read(chatRoomsProvider).state()) {
        if (room.id == *_settings.prResultsRoomId)
            return chatRoomDisplayName(*_state, room, _state->read(signedInUserIdProvider).state());
    }
    return QStringLiteral("A room you are not in");
}

void GitHubRepositoryRules::render()
{
    _error->setText(_errorText.value_or(QString()));
    _error->setVisible(_errorText.has_value());
    _autoStart->setValue(_settings.prAutoStart);
    _roomButton->setLabel(roomLabel());
}

void GitHubRepositoryRules::switchChanged(bool on)
{
    if (!_state)
        return;
    if (on && !_settings.prResultsRoomId) {
        // Stays off unless a room is chosen.
        spawn(pickRoom(true), "pr results room first");
        return;
    }
    Json changes = Json::object();
    changes["pr_auto_start"] = on;
    spawn(_state->read(repositoryPrRulesProvider(_teamId)).update(_settings.repository, std::move(changes)),
          "pr auto start");
}

QCoro::Task<void> GitHubRepositoryRules::pickRoom(bool thenAutoStart)
{
    if (!_state)
        co_return;
    QPointer<GitHubRepositoryRules> self(this);
    QPointer<StateContainer> state = _state;
    const QString teamId = _teamId;
    const QString repository = _settings.repository;
    const std::optional<QString> current = _settings.prResultsRoomId;
    PanelBuilder builder = [state, teamId, repository, current, thenAutoStart](PanelRoute& route) -> QWidget* {
        auto* body = new ResultsRoomPanel(*state, teamId, repository, current, thenAutoStart, &route);
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Post results to")), body,
                                 {body->cancelButton()}, ResultsRoomPanel::kWidth, 0, false, true);
    };
    const std::optional<ChatRoom> chosen = co_await showAdaptivePanel<ChatRoom>(this, std::move(builder));
    if (!chosen || !state)
        co_return;
    Json changes = Json::object();
    changes["pr_results_room_id"] = chosen->id.toStdString();
    if (thenAutoStart)
        changes["pr_auto_start"] = true;
    RepositoryPrRulesNotifier& holder = state->read(repositoryPrRulesProvider(teamId));
    co_await holder.update(repository, std::move(changes));
}

GitHubPullRequestRules::GitHubPullRequestRules(StateContainer& state, QString teamId, TextStyle hintStyle,
                                               QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId)), _hintStyle(std::move(hintStyle))
{
    setObjectName(QStringLiteral("github-pull-request-rules"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _rulesBlock = new QWidget(this);
    auto* block = new QVBoxLayout(_rulesBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(16);
    auto* heading = prRulesText(QStringLiteral("Pull requests"),
                                AppleTypography::bodyStyle().withWeight(AppleTypography::semibold()), ColorRole::TextPrimary);
    heading->setObjectName(QStringLiteral("pr-rules-heading"));
    block->addWidget(heading);
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setSpacing(16);
    block->addLayout(_rowsColumn);
    auto* note = prRulesText(QStringLiteral("A pull request's computer is removed when the pull request closes, or after 3 days without use."),
                             _hintStyle, ColorRole::TextSecondary);
    note->setObjectName(QStringLiteral("pr-rules-note"));
    block->addWidget(note);
    column->addWidget(_rulesBlock);

    _failure = prRulesText(QStringLiteral("Couldn't load the repositories' pull request rules."), _hintStyle,
                           ColorRole::TextSecondary, this);
    _failure->setObjectName(QStringLiteral("pr-rules-failed"));
    column->addWidget(_failure);

    listen(state.read(repositoryPrRulesProvider(_teamId)), this, [this](const RepositoryPrRulesState&) { render(); });
    // The results room's name follows the room list.
    listen(state.read(chatRoomsProvider), this, [this](const QList<ChatRoom>&) { render(); });
    render();
}

QList<GitHubRepositoryRules*> GitHubPullRequestRules::repositoryRows() const
{
    return _rows;
}

void GitHubPullRequestRules::render()
{
    if (!_state)
        return;
    const RepositoryPrRulesState& s = _state->read(repositoryPrRulesProvider(_teamId)).state();
    const QList<RepositoryPrSettings> rules = s.rules.value_or(QList<RepositoryPrSettings>());
    QStringList wanted;
    for (const RepositoryPrSettings& rule : rules)
        wanted << rule.repository;
    QStringList built;
    for (GitHubRepositoryRules* row : std::as_const(_rows))
        built << row->settings().repository;
    auto errorOf = [&s](const QString& repository) {
        return s.errors.contains(repository) ? std::optional<QString>(s.errors.value(repository)) : std::nullopt;
    };
    if (wanted == built) {
        for (int i = 0; i < rules.size(); ++i)
            _rows[i]->setRule(rules[i], errorOf(rules[i].repository));
    } else {
        // Keyed by repository: a different list is laid out again.
        qDeleteAll(_rows);
        _rows.clear();
        for (const RepositoryPrSettings& rule : rules) {
            auto* row = new GitHubRepositoryRules(*_state, _teamId, rule, errorOf(rule.repository), _hintStyle);
            _rowsColumn->addWidget(row);
            _rows.append(row);
        }
    }
    _rulesBlock->setVisible(!rules.isEmpty());
    _failure->setVisible(rules.isEmpty() && s.failed);
}

} // namespace tolvik
