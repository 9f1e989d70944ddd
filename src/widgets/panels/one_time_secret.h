#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

class QWidget;

namespace tolvik {

class PanelRoute;

struct SecretFieldSpec
{
    QString label;
    QString value;
    bool secret = false;
};

// The panel of a secret shown only once: a note, one copy field per value and
// "Done", which alone closes it (no Escape, no barrier).
QWidget* buildOneTimeSecretPanel(PanelRoute& route, const QString& title, const QString& note,
                                 const QList<SecretFieldSpec>& fields);

// Completes when the panel was closed with "Done".
[[nodiscard]]
QCoro::Task<void> showOneTimeSecret(QWidget* context, QList<SecretFieldSpec> fields, QString note, QString title);

} // namespace tolvik
