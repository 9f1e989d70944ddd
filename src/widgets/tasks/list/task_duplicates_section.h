#pragma once

#include "models/tasks/list/duplicate_task_titles.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class Pressable;

// One copy of a duplicate group: a check mark and "Keep" when kept, else an empty mark and
// "Delete" struck through, then the copy's meta line; a tap keeps it.
class TaskDuplicateKeepChoice : public QWidget
{
    Q_OBJECT

public:
    TaskDuplicateKeepChoice(bool selected, QString meta, QWidget* parent = nullptr);

    bool isSelected() const { return _selected; }
    const QString& meta() const { return _meta; }
    // "Keep" or "Delete".
    QString word() const;
    void activate();

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool _selected;
    QString _meta;
    bool _hovered = false;
};

// The warning card at the top of the task list: "Duplicates · N groups" with the count of extra
// copies, collapsed at first; expanded, each group offers its copies to keep and one button that
// deletes the others. Takes no room while there are no groups.
class TaskDuplicatesSection : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDuplicatesSection(QWidget* parent = nullptr);
    ~TaskDuplicatesSection() override;

    void setGroups(QList<DuplicateTaskGroup> groups);
    const QList<DuplicateTaskGroup>& groups() const { return _groups; }

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);

    // The group's key: its title trimmed and lower-cased.
    static QString groupKey(const DuplicateTaskGroup& group);
    // The chosen copy while it is still in the group, else the suggested one.
    QString keptId(const DuplicateTaskGroup& group) const;
    void chooseKeep(const QString& key, const QString& taskId);
    bool isDeleting(const QString& key) const { return _deleting.contains(key); }
    // Every deletion of the group has ended: its button works again.
    void finishDeleting(const QString& key);
    // Runs the group's delete button (nothing while it deletes).
    void clean(const QString& key);

    // "Duplicates · 2 groups".
    QString headerText() const;
    // "3 extra copies".
    QString extraText() const;
    // The delete button's label of a shown group ("Delete 2", "Deleting…").
    QString deleteLabel(const QString& key) const;
    QList<TaskDuplicateKeepChoice*> choices(const QString& key) const;

Q_SIGNALS:
    // Delete `deleteIds`, the group's copies other than `keepId`; answer with finishDeleting(key).
    void cleanRequested(const QString& key, const QString& keepId, const QStringList& deleteIds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* groupCard(const DuplicateTaskGroup& group);

    QList<DuplicateTaskGroup> _groups;
    bool _expanded = false;
    QHash<QString, QString> _keep;
    QSet<QString> _deleting;
    Pressable* _header;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    QHash<QString, AppButton*> _buttons;
    QHash<QString, QList<TaskDuplicateKeepChoice*>> _choices;
};

} // namespace tolvik
