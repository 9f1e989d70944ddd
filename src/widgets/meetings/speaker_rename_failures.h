#pragma once

#include "models/calls/transcript_view_texts.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// The speaker renames that failed, each with its message; "Merge" where the name is already
// another voice's. Nothing while none failed.
class SpeakerRenameFailures : public QWidget
{
    Q_OBJECT

public:
    explicit SpeakerRenameFailures(QWidget* parent = nullptr);

    void setFailures(const QList<SpeakerRenameFailure>& failures);
    const QList<SpeakerRenameFailure>& failures() const { return _failures; }

Q_SIGNALS:
    void mergeRequested(const QString& key);

private:
    QList<SpeakerRenameFailure> _failures;
    QVBoxLayout* _rows = nullptr;
};

} // namespace tolvik
