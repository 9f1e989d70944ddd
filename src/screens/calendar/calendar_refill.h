#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

namespace tolvik {

// The calendar's small views rebuild whole: the old content goes, a fresh one takes its place in
// `host`, and its layout (no margins) is handed back to fill.
template<typename Layout = QVBoxLayout>
Layout* calendarRefill(QPointer<QWidget>& content, QWidget* owner, QBoxLayout* host)
{
    delete content.data();
    content = new QWidget(owner);
    auto* layout = new Layout(content.data());
    layout->setContentsMargins(0, 0, 0, 0);
    host->addWidget(content.data());
    return layout;
}

} // namespace tolvik
