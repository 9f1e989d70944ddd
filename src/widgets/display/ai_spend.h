#pragma once

#include "models/teams/workspace_settings_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class CycleProgressTrack;

// This month's AI spend and, with a cap, a bar against it.
class AiSpendRow : public QWidget
{
public:
    AiSpendRow(double spent, std::optional<double> cap, QList<QWidget*> extra = {}, QWidget* parent = nullptr);

    // spent / cap x 100 held to 0..100; 100 when the cap is 0 or less.
    static double percentage(double spent, double cap);
    CycleProgressTrack* track() const { return _track; }
    QString leadingText() const { return _leading; }
    QString trailingText() const { return _trailing; }

private:
    CycleProgressTrack* _track = nullptr;
    QString _leading;
    QString _trailing;
};

// Spend by group or person; "Everyone else" for what the unlisted spent.
class AiSpendList : public QWidget
{
public:
    AiSpendList(const QString& title, const QList<AiSpendLine>& lines, double others, QWidget* parent = nullptr);

    // The names shown, in order ("Unnamed", "Everyone else" included).
    QStringList shownNames() const { return _names; }
    bool showsEmptyNote() const { return _empty; }

private:
    QStringList _names;
    bool _empty = false;
};

} // namespace tolvik
