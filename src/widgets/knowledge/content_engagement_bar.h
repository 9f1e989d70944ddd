#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppFilledIcon;
class Pressable;
struct KnowledgeItem;

// "" for 0, the number to 999, then thousands and millions with one decimal (halves up) and no
// trailing ".0": 1050 "1.1K", 12345 "12.3K", 999999 "1000K", 1540000 "1.5M".
QString knowledgeCountText(qint64 count);

// One action of the bar: an icon drawn filled when on, and its count beside it.
class EngagementAction final : public QWidget
{
    Q_OBJECT

public:
    EngagementAction(char32_t icon, std::optional<QColor> onColor, QWidget* parent = nullptr);

    void show(bool on, const QString& count);
    bool isOn() const { return _on; }
    QString countText() const;

Q_SIGNALS:
    void tapped();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    bool _restyling = false;
    Pressable* _press;
    AppFilledIcon* _icon;
    QLabel* _count;
    std::optional<QColor> _onColor; // none: the theme's primary colour
    bool _on = false;
};

// Like, comment and share with their counts, then bookmark at the end without one. It shows the
// values it is given and tells taps; the card's owner acts on them.
class ContentEngagementBar final : public QWidget
{
    Q_OBJECT

public:
    explicit ContentEngagementBar(const KnowledgeItem& item, QWidget* parent = nullptr);

    void setItem(const KnowledgeItem& item);

    EngagementAction* like() const { return _like; }
    EngagementAction* comment() const { return _comment; }
    EngagementAction* share() const { return _share; }
    EngagementAction* bookmark() const { return _bookmark; }

Q_SIGNALS:
    void likeTapped();
    void commentTapped();
    void shareTapped();
    void bookmarkTapped();

private:
    EngagementAction* _like;
    EngagementAction* _comment;
    EngagementAction* _share;
    EngagementAction* _bookmark;
};

} // namespace tolvik
