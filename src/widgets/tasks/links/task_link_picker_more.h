#pragma once

#include "utils/async/alive_token.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppSpinner;
class MenuRow;

// The last row of the task link picker's results while a further page
// exists: a small spinner, or "Couldn't load more · Retry" after loading the
// next page failed. It loads nothing itself.
class TaskLinkPickerMoreRow : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kRetryKey = QStringLiteral("task-link-picker-more-retry");

    TaskLinkPickerMoreRow(bool failed, std::function<void()> onRetry, QWidget* parent = nullptr);

    bool failed() const { return _failed; }
    AppSpinner* spinner() const { return _spinner; }
    MenuRow* retryRow() const { return _retry; }

private:
    bool _failed;
    AppSpinner* _spinner = nullptr;
    MenuRow* _retry = nullptr;
};

// The paging of the task link picker's results: the next-page cursor, the
// load-more failure flag and the one request for the next page at a time.
class TaskLinkPickerPaging
{
public:
    using Page = TaskLinkPage;
    using FetchPage = std::function<QCoro::Task<Page>(QString query, std::optional<QString> cursor)>;

    explicit TaskLinkPickerPaging(FetchPage fetch, std::function<void()> changed = {});
    ~TaskLinkPickerPaging();

    // A new search: the cursor and the failure go, then the first page loads.
    void search(const QString& query);
    // Repeats the last search (the retry of a failed first page).
    void retryFirst() { search(_query); }
    // The list was scrolled near its end or does not fill its box.
    void nearEnd();
    // The retry row's tap: clears the failure, then asks for the next page again.
    void retryMore();

    const QList<TaskLinkOption>& options() const { return _options; }
    // Raised by every new search: options of one serial only grow at the end.
    int searchSerial() const { return _generation; }
    const std::optional<QString>& cursor() const { return _cursor; }
    bool moreFailed() const { return _moreFailed; }
    bool loadingFirst() const { return _loadingFirst; }
    bool firstFailed() const { return _firstFailed; }
    // Whether the result list ends with the load-more row.
    bool showsMoreRow() const { return _cursor.has_value() && !_options.isEmpty() && !_loadingFirst; }

private:
    void loadMore();
    [[nodiscard]] QCoro::Task<void> run(QString query, std::optional<QString> cursor, int generation);
    void notify();

    FetchPage _fetch;
    std::function<void()> _changed;
    QString _query;
    QList<TaskLinkOption> _options;
    QSet<QString> _ids; // of _options
    std::optional<QString> _cursor;
    bool _moreFailed = false;
    bool _loadingMore = false;
    bool _loadingFirst = false;
    bool _firstFailed = false;
    int _generation = 0;
    AliveToken _alive;
};

} // namespace tolvik
