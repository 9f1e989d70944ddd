#pragma once

#include <QTemporaryDir>
#include <QWidget>

namespace tolvik {

// The feedback panel open over a plain window, for screenshots: a dialog when
// wide, a bottom sheet when narrow; with a screenshot attached or with a short
// description that still misses characters.
class FeedbackFixture : public QWidget
{
public:
    FeedbackFixture(bool narrow, bool withScreenshot, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool _withScreenshot;
    bool _opened = false;
    QTemporaryDir _dir;
};

} // namespace tolvik
