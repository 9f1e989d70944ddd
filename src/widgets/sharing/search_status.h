#pragma once

#include <QWidget>

#include <functional>

namespace tolvik {

// Under a people search: a spinner while it runs, "Couldn't search people."
// with Retry after a failure, else nothing (and no space).
class SearchStatus : public QWidget
{
public:
    SearchStatus(bool loading, bool failed, std::function<void()> onRetry, QWidget* parent = nullptr);

    bool showsSpinner() const { return _spinner != nullptr; }
    QWidget* retryLine() const { return _retry; }

private:
    QWidget* _spinner = nullptr;
    QWidget* _retry = nullptr;
};

} // namespace tolvik
