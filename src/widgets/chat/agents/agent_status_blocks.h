#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvik {

class AgentStatusLine;

// The status blocks of an agent reply; each shows the one text it is given.

// A failed turn: an error mark and the failure text in the error colour.
class AgentTurnErrorBlock : public QWidget
{
    Q_OBJECT

public:
    explicit AgentTurnErrorBlock(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* _label;
};

// A stopped turn: a muted stop mark and "Reply stopped.", both faded.
class AgentStoppedBlock : public QWidget
{
    Q_OBJECT

public:
    explicit AgentStoppedBlock(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* _label;
};

// A turn waiting for the user: the status line with the needs-you glyph.
class AgentAwaitingInputBlock : public QWidget
{
    Q_OBJECT

public:
    explicit AgentAwaitingInputBlock(const QString& text, QWidget* parent = nullptr);
    QString text() const;
    AgentStatusLine* line() const { return _line; }

private:
    AgentStatusLine* _line;
};

} // namespace tolvik
