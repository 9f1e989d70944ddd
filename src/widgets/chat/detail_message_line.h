#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

// The folded line of a detail message: a chevron, "Details" and, while
// folded, the first non-blank line of the content. A click runs the toggle.
class DetailMessageLine : public QWidget
{
public:
    DetailMessageLine(QString content, bool expanded, std::function<void()> onToggle, QWidget* parent = nullptr);

    // The first line of `content` that is not blank, trimmed; "" when none.
    static QString previewOf(const QString& content);

    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    // What the folded line shows after "Details"; empty while expanded.
    QString shownPreview() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncAccessibility();

    QString _content;
    bool _expanded;
    std::function<void()> _onToggle;
};

} // namespace tolvik
