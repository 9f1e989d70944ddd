#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tolvik {

// The round avatar of a call-list row: an icon on a tinted disc.
struct CallListAvatar
{
    char32_t icon = 0;
    QColor color;
};

// One row of a call list: avatar, title, a one-line subtitle and a trailing text. Plain tone and
// no menu: what the library's lists need of it.
class CallListTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 52;

    explicit CallListTile(QWidget* parent = nullptr);

    void setContent(CallListAvatar leading, QString title, QString subtitle, QString trailing);
    // Whether a tap is answered (the cursor and the hover tint follow).
    void setTappable(bool tappable);

    const CallListAvatar& leading() const { return _leading; }
    const QString& title() const { return _title; }
    const QString& subtitle() const { return _subtitle; }
    const QString& trailing() const { return _trailing; }

    QSize sizeHint() const override { return {320, kHeight}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CallListAvatar _leading;
    QString _title;
    QString _subtitle;
    QString _trailing;
    bool _tappable = false;
};

} // namespace tolvik
