#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// The form source editor over a plain page, for screenshots: "default" shows
// the default form, "invalid" a blank fourth field, "refused" a refused save.
class WaysInFormEditorGallery : public QWidget
{
public:
    explicit WaysInFormEditorGallery(QString look, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _look;
    bool _opened = false;
};

} // namespace tolvik
