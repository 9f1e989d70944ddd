#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppButton;

// A lasting message pinned to the top of a window, across its width inset 12: the text on the
// raised surface with a failure mark, and its buttons at the end. It stays until its owner takes
// it away; a button tells its index and leaves closing to the owner.
class LibraryMessageBanner : public QWidget
{
    Q_OBJECT

public:
    LibraryMessageBanner(QString text, QStringList actions, QWidget* parent = nullptr);
    ~LibraryMessageBanner() override;

    QString text() const { return _text; }
    const QList<AppButton*>& buttons() const { return _buttons; }

    // Places the banner over `window`'s banner layer (or as a child of `window` without one).
    void showOver(QWidget* window);

Q_SIGNALS:
    void actionTriggered(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString _text;
    QLabel* _label = nullptr;
    QList<AppButton*> _buttons;
};

} // namespace tolvik
