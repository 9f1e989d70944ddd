#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// A small pill naming a page's kind ("Process") with its icon.
class DocumentKindPill : public QWidget
{
public:
    DocumentKindPill(char32_t icon, const QString& label, QWidget* parent = nullptr);

    QString label() const { return _label; }
    char32_t icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    char32_t _icon;
    QString _label;
};

} // namespace tolvik
