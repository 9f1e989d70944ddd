#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AiLimitForm;
class TeamService;

// A workspace's monthly AI limit under a heading: fetched when first shown,
// nothing (not even the heading) until the answer or an error is known; then
// the error text, or the limit form with the ceiling as its hint.
class WorkspaceAiLimitSection : public QWidget
{
    Q_OBJECT

public:
    // Takes over `header`. `teams`: none is the process service.
    WorkspaceAiLimitSection(QString teamId, QWidget* header, QWidget* parent = nullptr, TeamService* teams = nullptr);
    ~WorkspaceAiLimitSection() override;

    QString teamId() const { return _teamId; }
    AiLimitForm* form() const { return _form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> fetch();
    [[nodiscard]] QCoro::Task<bool> save(std::optional<double> limit);
    void showLimit(std::optional<double> limit, std::optional<double> ceiling);
    void showError(const QString& text);
    TeamService& teams() const;

    QString _teamId;
    TeamService* _teams;
    QWidget* _header;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
    AiLimitForm* _form = nullptr;
    bool _started = false;
};

} // namespace tolvik
