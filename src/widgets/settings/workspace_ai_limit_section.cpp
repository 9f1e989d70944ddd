#include "widgets/settings/workspace_ai_limit_section.h"

#include "core/theme/app_tokens.h"
#include "models/teams/workspace_settings_records.h"
#include "services/chat/api_error_message.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "widgets/display/ai_limit_form.h"
#include "widgets/display/amount_text.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"

#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

WorkspaceAiLimitSection::WorkspaceAiLimitSection(QString teamId, QWidget* header, QWidget* parent, TeamService* teams)
    : QWidget(parent), _teamId(std::move(teamId)), _teams(teams), _header(header), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("workspace-ai-limit"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    if (_header) {
        _header->setParent(this);
        _column->addWidget(_header);
        _header->hide();
    }
}

WorkspaceAiLimitSection::~WorkspaceAiLimitSection() = default;

TeamService& WorkspaceAiLimitSection::teams() const
{
    return _teams ? *_teams : TeamService::instance();
}

void WorkspaceAiLimitSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    spawn(fetch(), "settings.workspace ai limit");
}

QCoro::Task<void> WorkspaceAiLimitSection::fetch()
{
    QPointer<WorkspaceAiLimitSection> self(this);
    const QString teamId = _teamId;
    std::optional<WorkspaceAiLimit> record;
    QString failure;
    try {
        record = co_await teams().getWorkspaceAiLimit(teamId);
    } catch (const std::exception& error) {
        failure = apiErrorMessage(error);
    }
    if (!self)
        co_return;
    if (record)
        self->showLimit(record->limitInr, record->ceilingInr);
    else
        self->showError(failure);
}

QCoro::Task<bool> WorkspaceAiLimitSection::save(std::optional<double> limit)
{
    const QString teamId = _teamId;
    TeamService& service = teams();
    co_await service.setWorkspaceAiLimit(teamId, limit);
    co_return true;
}

void WorkspaceAiLimitSection::showLimit(std::optional<double> limit, std::optional<double> ceiling)
{
    if (_body) {
        _column->removeWidget(_body);
        _body->deleteLater();
    }
    QPointer<WorkspaceAiLimitSection> self(this);
    const QString hint = ceiling ? QStringLiteral("Up to ") + formatInr(*ceiling) : QString();
    _form = new AiLimitForm(
        QStringLiteral("Limit"), limit, hint,
        [self](std::optional<double> amount) -> QCoro::Task<bool> {
            if (!self)
                return []() -> QCoro::Task<bool> { co_return false; }();
            return self->save(amount);
        },
        0, std::nullopt, false);
    _body = new SettingsCard(_form, this);
    _column->addWidget(_body);
    if (_header)
        _header->show();
}

void WorkspaceAiLimitSection::showError(const QString& text)
{
    if (_body) {
        _column->removeWidget(_body);
        _body->deleteLater();
    }
    _form = nullptr;
    auto* error = new SettingsText(text, SettingsText::Role::body,
                                   [](const AppTokens& tokens) { return tokens.color(ColorRole::Error); });
    error->setObjectName(QStringLiteral("workspace-ai-limit-error"));
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setContentsMargins(16, 12, 16, 12);
    _body = new SettingsCard(error, this);
    _column->addWidget(_body);
    if (_header)
        _header->show();
}

} // namespace tolvik
