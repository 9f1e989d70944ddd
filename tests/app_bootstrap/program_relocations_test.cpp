// The program's own relocation table leaves its resident set once the program runs, and the
// program goes on: what it reads later (plug-ins opened after, its own data) is untouched.
#include "app_bootstrap/startup/program_relocations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <cstdint>

#include <link.h>

namespace tolvik {
namespace {

// Where the program's first segment is mapped. The mapping is found by its address, not by the
// program's path: a build that replaces the program while it runs leaves that path naming another
// file, and the running one "(deleted)".
std::uintptr_t programRelocationsBase()
{
    std::uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    *static_cast<std::uintptr_t*>(data) = (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr) & ~std::uintptr_t(4095);
                    break;
                }
            return 1; // the program itself comes first
        },
        &base);
    return base;
}

// The "from-to" range of a maps or smaps line, when it starts at the program's first segment.
bool programRelocationsIsFirstSegment(const QList<QByteArray>& fields, std::uintptr_t base)
{
    if (fields.size() < 5 || fields.at(2).toULongLong(nullptr, 16) != 0)
        return false;
    const QList<QByteArray> range = fields.at(0).split('-');
    return range.size() == 2 && static_cast<std::uintptr_t>(range.at(0).toULongLong(nullptr, 16)) == base;
}

// Resident kB of the program file's mapping that starts at offset 0 (its read-only segment,
// where the relocation table lies), from /proc/self/smaps.
qint64 programRelocationsResidentKb()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const std::uintptr_t base = programRelocationsBase();
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':')) {
            inside = programRelocationsIsFirstSegment(fields, base);
            continue;
        }
        if (inside && fields.size() >= 2 && fields.at(0) == "Rss:")
            return fields.at(1).toLongLong();
    }
    return -1;
}

// Reads a byte of every page of that mapping, so what an earlier start in this process gave back
// is resident again. Raw pages, not objects: the address sanitizer's redzones around the globals
// in them are no fault of this read.
__attribute__((no_sanitize("address"))) void programRelocationsTouchAll()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    const std::uintptr_t base = programRelocationsBase();
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!programRelocationsIsFirstSegment(fields, base))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        const auto from = static_cast<std::uintptr_t>(range.value(0).toULongLong(nullptr, 16));
        const auto to = static_cast<std::uintptr_t>(range.value(1).toULongLong(nullptr, 16));
        volatile unsigned char sink = 0;
        for (std::uintptr_t at = from; at < to; at += 4096)
            sink = sink + *reinterpret_cast<const volatile unsigned char*>(at);
        return;
    }
}

TEST(ProgramRelocationsTest, TheTableLeavesTheResidentSetAndTheProgramGoesOn)
{
    // An application started earlier in this process gave the table back already.
    programRelocationsTouchAll();
    const qint64 before = programRelocationsResidentKb();
    ASSERT_GT(before, 0);
    const std::size_t released = releaseProgramRelocations();
    // This test program's table is over 2 MB.
    ASSERT_GT(released, std::size_t(1024 * 1024));
    const qint64 after = programRelocationsResidentKb();
    // Other threads may fault a few pages of the same segment back meanwhile.
    EXPECT_LE(after + qint64(released / 1024) * 9 / 10, before);

    // The program goes on: image plug-ins open after it, and an image decodes.
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("png"));
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    // Again: nothing more to give back, and nothing breaks.
    EXPECT_EQ(releaseProgramRelocations(), released);
}

} // namespace
} // namespace tolvik
