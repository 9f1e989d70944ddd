#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class TaskSectionError;

// "Couldn't load tasks" with a retry, shown only while the task list has a read
// error (otherwise it takes no space). A tap on "Retry" turns busy and asks for a
// forced reload (retryRequested); the owner ends the busy state with retryFinished
// when the reload ends, however it ends.
class TaskListReadError : public QWidget
{
    Q_OBJECT

public:
    explicit TaskListReadError(QMargins margin = {}, QWidget* parent = nullptr);

    // The store's list read error; none hides the line.
    void setReadError(const std::optional<QString>& readError);
    bool hasReadError() const { return _hasError; }
    bool isRetrying() const { return _retrying; }
    void retryFinished();

    TaskSectionError* errorLine() const { return _line; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void retryRequested();

private:
    void setRetrying(bool retrying);

    TaskSectionError* _line;
    bool _hasError = false;
    bool _retrying = false;
};

} // namespace tolvik
