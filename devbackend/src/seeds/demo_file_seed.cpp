// Files of the demo workspace: a small PDF sent to a room.
#include "demo_file_seed.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QList>

namespace tolvik::devbackend {

QByteArray demoSamplePdf(const QString& title)
{
    // Only plain ASCII reaches the PDF string; brackets and backslashes would end it.
    QByteArray safeTitle;
    for (const QChar c : title)
        safeTitle.append(c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('(') && c != QLatin1Char(')')
                                 && c != QLatin1Char('\\')
                             ? char(c.unicode())
                             : '?');
    QByteArray content = "0.16 0.42 0.87 rg 40 742 515 60 re f\n"
                         "BT /F1 26 Tf 1 1 1 rg 56 762 Td (" + safeTitle + ") Tj ET\n";
    for (int line = 0; line < 12; ++line) {
        content += QByteArray("0.82 0.83 0.85 rg 56 ") + QByteArray::number(700 - line * 22) + " "
            + QByteArray::number(line % 3 == 2 ? 300 : 480) + " 8 re f\n";
    }
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void seedDemoFiles(DevBackend& backend, const QString& roomId, const QString& senderId)
{
    const QString name = QStringLiteral("Brand guidelines.pdf");
    const QByteArray pdf = demoSamplePdf(QStringLiteral("Brand guidelines"));
    const QString path = QStringLiteral("chat_uploads/%1/%2").arg(roomId, name);
    backend.store().putObject(QStringLiteral("documents"), path,
                              StoredObject{senderId, QStringLiteral("application/pdf"), pdf, nowMicros()});
    const Json message{{"id", toStd(newUuid())},    {"room_id", toStd(roomId)}, {"content", toStd(name)},
                       {"message_type", "file"},    {"file_url", toStd(path)},  {"file_name", toStd(name)},
                       {"file_size", pdf.size()},   {"mime_type", "application/pdf"}};
    backend.chat().send(senderId, message, QString());
}

} // namespace tolvik::devbackend
