#pragma once

#include "models/documents/document_events.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace tolvik {

// Who else has the document open: up to five avatars ringed in each person's collaborator colour
// and "+N" beyond; nothing while the user is alone. Shown, it announces the user as a viewer of
// the document (through `join`); switching document or going leaves that announcement first.
class DocumentViewerAvatars : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShown = 5;
    using ViewersSink = std::function<void(const QList<DocumentViewer>& viewers)>;
    // Announces the user on the document and reports the others; gives the leave, or none when
    // nobody is signed in.
    using Join = std::function<std::function<void()>(const QString& documentId, ViewersSink onViewers)>;

    DocumentViewerAvatars(Join join, QString documentId, bool wide, QWidget* parent = nullptr);
    ~DocumentViewerAvatars() override;

    void setDocumentId(const QString& documentId);
    void setWide(bool wide);
    const QString& documentId() const { return _documentId; }
    const QList<DocumentViewer>& viewers() const { return _viewers; }
    // The "+N" text; empty when five or fewer.
    QString overflowText() const;
    int shownAvatars() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void viewerTapped(const QString& userId);

private:
    void joinDocument();
    void leave();
    void setViewers(QList<DocumentViewer> viewers);
    void rebuild();

    Join _join;
    QString _documentId;
    bool _wide = true;
    std::function<void()> _leave;
    quint64 _membership = 0;
    QList<DocumentViewer> _viewers;
    QHBoxLayout* _row = nullptr;
    QLabel* _overflow = nullptr;
};

} // namespace tolvik
