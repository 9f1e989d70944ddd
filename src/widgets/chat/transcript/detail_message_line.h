#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

// The folded line of a detail message: a chevron, "Details" and, while
// folded, the first non-blank line of the content. A click, Space or Return tells `toggled`.
class DetailMessageLine : public QWidget
{
    Q_OBJECT

public:
    DetailMessageLine(QString content, bool expanded, QWidget* parent = nullptr);

    // The first line of `content` that is not blank, trimmed; "" when none.
    static QString previewOf(const QString& content);

    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    // What the folded line shows after "Details"; empty while expanded.
    QString shownPreview() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The receiver may rebuild the row.
    void toggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncAccessibility();

    QString _content;
    bool _expanded;
};

} // namespace tolvik
