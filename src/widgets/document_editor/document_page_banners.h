#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace tolvik {

class AppButton;
class SourceLabel;

// A thin strip above a document page's body: the highest surface container at half opacity.
class DocumentPageStrip : public QWidget
{
public:
    explicit DocumentPageStrip(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip of a page the user may only read: a personal copy to save, or the one saved before.
class DocumentReadOnlyBanner : public DocumentPageStrip
{
    Q_OBJECT

public:
    static inline const QString kText = QStringLiteral("View only \u2014 you don't have edit access");
    static inline const QString kSave = QStringLiteral("Save to my Library");
    static inline const QString kOpenCopy = QStringLiteral("Open your copy");

    explicit DocumentReadOnlyBanner(QWidget* parent = nullptr);

    // While saving the button shows a spinner and cannot be pressed.
    void setState(bool hasCopy, bool saving);
    bool hasCopy() const { return _hasCopy; }
    bool saving() const { return _saving; }
    AppButton* actionButton() const { return _action; }

Q_SIGNALS:
    void actionRequested();

private:
    AppButton* _action = nullptr;
    bool _hasCopy = false;
    bool _saving = false;
};

// What the bar of a copy mirrored from an outside source shows.
struct DocumentSourceBarInputs
{
    QString sourceKey;   // the source label's key ("notion", "google_drive")
    QString externalUrl; // the page in its source; empty: no link
    QString refreshLabel;
    bool gone = false;       // the source removed the page: no link, no refresh
    bool canRefresh = false; // the signed-in user owns the copy
    bool refreshing = false;

    bool operator==(const DocumentSourceBarInputs&) const = default;
};

// "Read-only copy", or what became of a page its source removed.
QString documentSourceBarText(const QString& sourceKey, bool gone);
// The text of a page whose edits go back to its Notion page.
QString documentVendorPageText();

// The bar of a read-only copy of an outside page, with its refresh for the owner.
class DocumentSourceBar : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentSourceBar(DocumentSourceBarInputs inputs, QWidget* parent = nullptr);

    void setInputs(const DocumentSourceBarInputs& inputs);
    const DocumentSourceBarInputs& inputs() const { return _inputs; }
    SourceLabel* label() const { return _label; }
    // None when the user may not refresh or the source is gone.
    AppButton* refreshButton() const { return _refresh; }
    // The refresh's hover text ("Refresh from <source>"); empty without one.
    QString refreshTooltip() const;
    QString noteText() const;

Q_SIGNALS:
    void refreshRequested();

private:
    void rebuild();

    DocumentSourceBarInputs _inputs;
    SourceLabel* _label = nullptr;
    AppButton* _refresh = nullptr;
};

// What the duplicate strip shows: a likely match, the page this one was merged into, or nothing.
struct DuplicateBannerLook
{
    std::optional<QString> matchTitle;
    bool matchArchived = false;
    bool mergedInto = false; // wins over a match
    bool merging = false;

    bool operator==(const DuplicateBannerLook&) const = default;
};

// "Looks like “<title>” already exists" with " (archived)" for an archived match, and the stop.
QString duplicateBannerMatchText(const QString& title, bool archived);

// The strip that points to a page like this one (open, merge, keep both), or to the page this one
// was merged into. Takes no space with nothing to say.
class DuplicateBannerView : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kMergedText =
        QStringLiteral("This page was merged into another document and is kept here as history.");

    explicit DuplicateBannerView(QWidget* parent = nullptr);

    void setLook(const DuplicateBannerLook& look);
    const DuplicateBannerLook& look() const { return _look; }
    QString text() const;
    AppButton* openButton() const { return _open; }
    AppButton* mergeButton() const { return _merge; }
    AppButton* keepBothButton() const { return _keepBoth; }
    AppButton* openMergedButton() const { return _openMerged; }

Q_SIGNALS:
    void openRequested();
    void mergeRequested();
    void keepBothRequested();
    void openMergedRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DuplicateBannerLook _look;
    QLabel* _text = nullptr;
    AppButton* _open = nullptr;
    AppButton* _merge = nullptr;
    AppButton* _keepBoth = nullptr;
    AppButton* _openMerged = nullptr;
};

} // namespace tolvik
