#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppInput;
class PanelRoute;
class ThemedLabel;

// One option of the link picker.
struct TaskLinkOption
{
    QString id;
    QString title;
    QString badge;
    std::optional<QString> vendorMark; // a vendor key ("slack") drawn before the title
};

struct TaskLinkPickerOptions
{
    QWidget* anchor = nullptr;
    QString title;      // empty: "Link " + the kind, capitalised
    QString noun;       // the kind's plural; empty: the kind + "s"
    QString emptyLabel; // empty: "No " + the plural + " to show"
    bool closeOnSelect = false;
    // Called with "" at opening and with the trimmed query on every change;
    // only the latest answer is shown.
    std::function<QCoro::Task<QList<TaskLinkOption>>(QString query)> search;
};

// The body of the link picker: a search field over the matching options.
class TaskLinkPickerBody : public QWidget
{
public:
    TaskLinkPickerBody(QStringList linkedIds, QString kind, std::function<void(QString)> onPick,
                       TaskLinkPickerOptions options, PanelRoute* route, QWidget* parent = nullptr);

    AppInput* searchField() const { return _search; }
    const QList<TaskLinkOption>& shownOptions() const { return _options; }
    bool searching() const { return _searching; }
    void setQuery(const QString& query);
    void pick(const QString& id);

private:
    [[nodiscard]] QCoro::Task<void> runSearch(QString query, int generation);
    void renderOptions();

    QSet<QString> _linked;
    QString _kind;
    std::function<void(QString)> _onPick;
    TaskLinkPickerOptions _opts;
    QPointer<PanelRoute> _route;
    QList<TaskLinkOption> _options;
    int _generation = 0;
    bool _searching = false;
    AppInput* _search = nullptr;
    QVBoxLayout* _list = nullptr;
};

class TaskLinkPicker
{
public:
    // Opens the picker over the window of `context` (a dialog on wide windows,
    // a bottom sheet on narrow ones) and ends when it closes.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, QStringList linkedIds, QString kind,
                                                std::function<void(QString)> onPick,
                                                TaskLinkPickerOptions options = {});
};

} // namespace tolvik
