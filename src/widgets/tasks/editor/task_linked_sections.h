#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>


namespace tolvik {

class AnchoredMenu;

// The first image of the task's description, set apart: its alternative text ("Reported
// screenshot" when it has none) and an "Open" action.
class TaskScreenshotSection : public QWidget
{
    Q_OBJECT

public:
    TaskScreenshotSection(const QString& url, const QString& alt, QWidget* parent = nullptr);

    const QString& url() const { return _url; }
    QString caption() const;

Q_SIGNALS:
    void openRequested(const QString& url);

private:
    QString _url;
    QString _caption;
};

// The menu of the sections still hidden ("Subtasks", "Key results"), opened from the
// add-section button, 192 wide below it; choosing a row tells its key.
class TaskAddSectionMenu : public QWidget
{
    Q_OBJECT

public:
    explicit TaskAddSectionMenu(QStringList hiddenKeys, QWidget* parent = nullptr);

    const QStringList& keys() const { return _keys; }
    AnchoredMenu* menu() const { return _menu; }

Q_SIGNALS:
    void sectionChosen(const QString& key);

private:
    QStringList _keys;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
