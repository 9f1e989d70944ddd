#pragma once

#include "models/photos/photo_category.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QWidget>

class QGridLayout;
class QLabel;
class QScrollArea;

namespace tolvik {

class AppButton;

// The introduction shown before the photo library was ever asked for: what Tolvik will see and
// a "Continue" that asks. Busy (the button loading) until the caller says the ask ended.
class PhotoAccessIntro : public QWidget
{
    Q_OBJECT

public:
    explicit PhotoAccessIntro(QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    AppButton* continueButton() const { return _continue; }

Q_SIGNALS:
    void continueRequested();

private:
    AppButton* _continue = nullptr;
    bool _busy = false;
};

// One album of the chooser: its cover, name and size; a tap toggles it.
class PhotoCategoryCard : public QWidget
{
    Q_OBJECT

public:
    PhotoCategoryCard(PhotoCategory category, bool chosen, QWidget* parent = nullptr);

    const PhotoCategory& category() const { return _category; }
    void setChosen(bool chosen);
    bool isChosen() const { return _chosen; }
    void setCover(QImage cover);
    // "<name>, <count> items".
    QString accessibleText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PhotoCategory _category;
    bool _chosen;
    QImage _cover;
};

// Which albums Tolvik shows: a card per album toggling it, "Select all" and "Clear all", and
// "Cancel" / "Continue" under a top border.
class PhotoCategoryChooser : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCardMaxWidth = 180;
    static constexpr int kCardGap = 16;

    PhotoCategoryChooser(QList<PhotoCategory> categories, QSet<QString> chosen, QWidget* parent = nullptr);

    const QSet<QString>& chosen() const { return _chosen; }
    const QList<PhotoCategoryCard*>& cards() const { return _cards; }
    // "<n> of <m> selected".
    QString countText() const;
    AppButton* selectAllButton() const { return _selectAll; }
    AppButton* clearAllButton() const { return _clearAll; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* continueButton() const { return _continue; }
    // The empty state's title while there are no albums, else empty.
    QString emptyText() const;

Q_SIGNALS:
    void continued(const QSet<QString>& chosen);
    void cancelled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggle(const QString& id);
    void setChosen(QSet<QString> chosen);
    void placeCards();

    QList<PhotoCategory> _categories;
    QSet<QString> _chosen;
    QList<PhotoCategoryCard*> _cards;
    QLabel* _count = nullptr;
    QLabel* _empty = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _grid = nullptr;
    QGridLayout* _gridLayout = nullptr;
    int _columns = 0;
    AppButton* _selectAll = nullptr;
    AppButton* _clearAll = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _continue = nullptr;
};

// The strip over the grid while Tolvik sees only the photos the user picked. Its "Manage" and
// "Allow all in Settings" lead to the system and show only where the system has such pages.
class LimitedPhotoAccessBanner : public QWidget
{
    Q_OBJECT

public:
    explicit LimitedPhotoAccessBanner(QWidget* parent = nullptr);

    void setSystemControlsShown(bool shown);
    AppButton* manageButton() const { return _manage; }
    AppButton* allowAllButton() const { return _allowAll; }

Q_SIGNALS:
    void manageRequested();
    void allowAllRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppButton* _manage = nullptr;
    AppButton* _allowAll = nullptr;
};

} // namespace tolvik
