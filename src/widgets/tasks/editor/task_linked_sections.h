#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QImage;


namespace tolvik {

class AnchoredMenu;

class TaskScreenshotBox;

// "Screenshot": the first image of the task's description, set apart, fitted in a box at most
// 480 high, with the caption under it; a click asks to open it full size. Until an image is given
// the box is empty; a failed load reads "Screenshot failed to load".
class TaskScreenshotSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxImageHeight = 480;

    TaskScreenshotSection(const QString& url, const QString& alt, QWidget* parent = nullptr);

    const QString& url() const { return _url; }
    // The image's alternative text ("Reported screenshot" when it has none).
    QString caption() const;
    void setImage(const QImage& image);
    void setLoadFailed();
    bool hasImage() const;
    bool loadFailed() const;
    // What the box shows in place of an image: "Screenshot failed to load", or nothing.
    QString boxText() const;
    TaskScreenshotBox* box() const { return _box; }

Q_SIGNALS:
    void openRequested(const QString& url);

private:
    QString _url;
    QString _caption;
    TaskScreenshotBox* _box;
};

// The menu of the sections still hidden ("Subtasks", "Key results"), opened from the
// add-section button, 192 wide below it; choosing a row tells its key.
class TaskAddSectionMenu : public QWidget
{
    Q_OBJECT

public:
    explicit TaskAddSectionMenu(QStringList hiddenKeys, QWidget* parent = nullptr);

    const QStringList& keys() const { return _keys; }
    AnchoredMenu* menu() const { return _menu; }

Q_SIGNALS:
    void sectionChosen(const QString& key);

private:
    QStringList _keys;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
