#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

// The frame of an app's setup page under "More Apps": the title, a back
// button to "/more-apps", and the page's content in a scrolling column.
class MoreAppsSetupPage : public QWidget
{
public:
    using Navigate = std::function<void(const QString& location)>;

    MoreAppsSetupPage(const QString& title, Navigate navigate, QWidget* parent = nullptr);

    // Where the page's content goes, top to bottom.
    QVBoxLayout* column() const { return _column; }

private:
    QVBoxLayout* _column;
};

} // namespace tolvik
