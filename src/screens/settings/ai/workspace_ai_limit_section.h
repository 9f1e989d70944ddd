#pragma once

#include "models/teams/workspace_settings_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AiLimitForm;
class AiSpendRow;
class StateContainer;
class WorkspaceAiLimitNotifier;

// A workspace's monthly AI limit under a heading, from the window's
// workspaceAiLimitProvider: fetched when first shown, nothing (not even the
// heading) until a record or an error is known; then the error, or the spend,
// the ceiling, the own limit and who spent what.
class WorkspaceAiLimitSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kAnchor = "ai-limit";

    // Takes over `header`.
    WorkspaceAiLimitSection(StateContainer& state, QString teamId, QWidget* header, QWidget* parent = nullptr);
    ~WorkspaceAiLimitSection() override;

    QString teamId() const { return _teamId; }
    // The limit form; none without a ceiling or before a record is known.
    AiLimitForm* form() const { return _form; }
    AiSpendRow* spendRow() const { return _spend; }
    bool isShowingAnything() const { return _shown; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bind();
    void render();
    void renderCard(const WorkspaceAiLimit& record);
    void clearBody();

    QPointer<StateContainer> _state;
    QPointer<WorkspaceAiLimitNotifier> _holder;
    QString _teamId;
    QWidget* _header;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
    QWidget* _note = nullptr;
    QWidget* _cardTop = nullptr;
    QWidget* _cardBottom = nullptr;
    QVBoxLayout* _cardColumn = nullptr;
    AiLimitForm* _form = nullptr;
    AiSpendRow* _spend = nullptr;
    std::optional<double> _formCeiling;
    std::optional<WorkspaceAiLimit> _shownRecord;
    std::optional<QString> _shownError;
    bool _started = false;
    bool _shown = false;
};

} // namespace tolvik
