// File names from outside (attachments, document titles, a download's
// Content-Disposition): the name a file is saved under keeps every promise of
// plainFileName, and the name readers beside it do not fail.
#include "support/fuzz_support.h"

#include "core/documents/document_file_names.h"
#include "core/files/file_type_meta.h"
#include "services/media/chat_audio_mp3_service.h"
#include "utils/files/plain_file_name.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    const qsizetype cut = text.size() / 2;
    const QString name = text.left(cut);
    const QString other = text.mid(cut);
    const QString plain = tolvik::plainFileName(name, other, QStringLiteral(" (2)"));
    if (plain.isEmpty() || plain.toUtf8().size() > 255)
        tolvik::fuzz::fail("a plain name is 1 to 255 UTF-8 bytes", plain);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c.isHighSurrogate() && i + 1 < plain.size() && plain.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c) || c.isSurrogate())
            tolvik::fuzz::fail("a plain name has no control, reserved or lone surrogate character", plain);
    }
    if (plain.endsWith(QLatin1Char('.')) || plain.endsWith(QLatin1Char(' ')))
        tolvik::fuzz::fail("a plain name does not end in a dot or a space", plain);
    (void)tolvik::normalizeFileName(text);
    (void)tolvik::documentFileNamesMatch(name, other);
    (void)tolvik::guessDocumentMimeType(text);
    (void)tolvik::fileTypeIcon(text);
    (void)tolvik::ChatAudioMp3Service::mp3SaveFileName(name, other, text);
    (void)tolvik::ChatAudioMp3Service::needsMp3Transcode(name, other);
    return 0;
}
