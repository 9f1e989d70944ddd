#pragma once

#include "models/computers/session_rows.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// One session of the overview: what it is, where it works and what it needs. Tapping it asks to
// open it, except the session on screen.
class SessionOverviewRow : public QWidget
{
    Q_OBJECT

public:
    explicit SessionOverviewRow(SessionRow row, QWidget* parent = nullptr);
    const SessionRow& row() const { return _row; }
    // The top line's trailing text: "You're here" for the current session, else none (an arrow).
    QString placeText() const;
    // The caption items of the details line, in order.
    QStringList detailTexts() const;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SessionRow _row;
};

// "All sessions": the user's terminal sessions that still go, across tasks.
class SessionsOverview : public QWidget
{
    Q_OBJECT

public:
    explicit SessionsOverview(QList<SessionRow> rows = {}, QWidget* parent = nullptr);
    void setRows(QList<SessionRow> rows);
    const QList<SessionRow>& rows() const { return _rows; }
    QList<SessionOverviewRow*> rowWidgets() const;

Q_SIGNALS:
    void openRequested(const QString& taskId, const QString& executionId);

private:
    void rebuild();

    QList<SessionRow> _rows;
    QVBoxLayout* _column;
};

} // namespace tolvik
