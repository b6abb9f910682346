/*
 * Builds a legacy binary Excel file in memory. workbook() writes the worksheet records first,
 * collecting texts into a shared string list, then the global records that need that list and the
 * sheet's offset. xlsFile() wraps the result as the single "Workbook" stream of a compound file
 * with 512-byte sectors: FAT sectors first, one directory sector, then the stream. Bytes writes
 * every number little-endian.
 */
#include "fakes/XlsWriter.h"

#include <QString>
#include <QtEndian>
#include <cstring>

namespace {

// Appends values little-endian: low byte first for u16, low half first for u32, so 0x1234 becomes
// the bytes 0x34, 0x12.
class Bytes {
public:
    void u8(quint8 v) { b.append(char(v)); }
    void u16(quint16 v)
    {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v)
    {
        // The double's bits are copied unchanged and written as two little-endian halves, low half
        // first.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    void utf16(const QString& s)
    {
        for (const QChar c : s)
            u16(c.unicode());
    }
    // A record is its id, its body length in bytes, then the body.
    void record(quint16 id, const QByteArray& body)
    {
        u16(id);
        u16(quint16(body.size()));
        b.append(body);
    }
    QByteArray b;
};

QByteArray bof(quint16 type)
{
    Bytes r;
    r.u16(0x0600);
    r.u16(type);
    r.u16(0x0DBB);
    r.u16(0x07CC);
    r.u32(0);
    r.u32(0x06);
    return r.b;
}

QByteArray workbook(const std::vector<std::vector<QVariant>>& rows, bool passwordProtected)
{
    QStringList strings;
    // The sheet is built before the globals because the shared string list is filled while walking
    // the cells.
    Bytes sheet;
    sheet.record(0x0809, bof(0x0010));
    quint16 columns = 0;
    for (const auto& row : rows)
        columns = std::max<quint16>(columns, quint16(row.size()));
    Bytes dim;
    dim.u32(0);
    dim.u32(quint32(rows.size()));
    dim.u16(0);
    dim.u16(columns);
    dim.u16(0);
    sheet.record(0x0200, dim.b);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // Null cells write no record, leaving the cell empty.
            if (v.isNull())
                continue;
            Bytes cell;
            cell.u16(quint16(r));
            cell.u16(quint16(c));
            cell.u16(15); // the default cell format
            if (v.typeId() == QMetaType::QString) {
                // A text cell stores its index into the shared strings in order of appearance;
                // repeated texts get separate entries.
                cell.u32(quint32(strings.size()));
                strings.append(v.toString());
                sheet.record(0x00FD, cell.b);
            } else {
                cell.f64(v.toDouble());
                sheet.record(0x0203, cell.b);
            }
        }
    }
    sheet.record(0x000A, {});

    Bytes globals;
    globals.record(0x0809, bof(0x0005));
    if (passwordProtected) {
        Bytes pass; // RC4 encryption header: type, version and the key check values
        pass.u16(1);
        pass.u16(1);
        pass.u16(1);
        for (int i = 0; i < 48; ++i)
            pass.u8(quint8(0x5A + i));
        globals.record(0x002F, pass.b);
    }
    Bytes codepage;
    codepage.u16(0x04B0);
    globals.record(0x0042, codepage.b);
    for (int i = 0; i < 16; ++i) { // style and cell formats; cells use the sixteenth
        Bytes xf;
        xf.u16(0);
        xf.u16(0);
        xf.u16(i < 15 ? 0xFFF5 : 0x0001);
        for (int k = 0; k < 7; ++k)
            xf.u16(0);
        globals.record(0x00E0, xf.b);
    }
    Bytes sst;
    // The count is written twice; texts are not merged, so both equal the number of entries. Each
    // entry is its length in characters, a flag byte, then its UTF-16 units.
    sst.u32(quint32(strings.size()));
    sst.u32(quint32(strings.size()));
    for (const QString& s : strings) {
        sst.u16(quint16(s.size()));
        sst.u8(0x01);
        sst.utf16(s);
    }
    const QString sheetName = QStringLiteral("Tabelle1");
    Bytes bound;
    bound.u32(0); // placed below
    bound.u16(0);
    bound.u8(quint8(sheetName.size()));
    bound.u8(0);
    bound.b.append(sheetName.toLatin1());
    // The offset field is the first four bytes of the record body, which follow the 4-byte record
    // header.
    const qsizetype boundAt = globals.b.size() + 4;
    globals.record(0x0085, bound.b);
    globals.record(0x00FC, sst.b);
    globals.record(0x000A, {});
    // The sheet follows the globals directly, so its offset equals the final size of the globals.
    qToLittleEndian<quint32>(quint32(globals.b.size()), globals.b.data() + boundAt);
    return globals.b + sheet.b;
}

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;

QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    Bytes e;
    e.utf16(name);
    while (e.b.size() < 64)
        e.u8(0);
    // Name length in bytes, with the terminating null: "Workbook" gives (8 + 1) * 2 = 18, an empty
    // name 0.
    e.u16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    e.u8(type);
    e.u8(1);
    e.u32(kFree);
    e.u32(kFree);
    e.u32(child);
    // Padding to 116 plus the three trailing fields makes each entry 128 bytes, so four entries
    // fill one sector.
    while (e.b.size() < 116)
        e.u8(0);
    e.u32(start);
    e.u32(size);
    e.u32(0);
    return e.b;
}

} // namespace

QByteArray xlsFile(const std::vector<std::vector<QVariant>>& rows, bool passwordProtected)
{
    QByteArray stream = workbook(rows, passwordProtected);
    const quint32 size = quint32(std::max<qsizetype>(stream.size(), 4096)); // above the mini-stream limit
    // Example: a 5000-byte stream is padded to 5120 bytes, 10 sectors; a 300-byte one is first
    // raised to 4096, 8 sectors.
    stream.resize(((size + 511) / 512) * 512, '\0');
    const quint32 streamSectors = quint32(stream.size() / 512);
    // Each FAT sector holds 128 four-byte entries. Example: 8 stream sectors give (9 + 127) / 128
    // + 1 = 2 FAT sectors, so the directory sits in sector 2 and the stream in sectors 3 to 10.
    const quint32 fatSectors = (streamSectors + 1 + 127) / 128 + 1;
    // Sectors: FAT, directory, stream.
    std::vector<quint32> fat(fatSectors * 128, kFree);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[i] = kFatSector;
    const quint32 dir = fatSectors;
    fat[dir] = kEnd;
    // Each stream sector points to the next; for 8 sectors that is 3 to 4 up to 10, which ends the
    // chain.
    for (quint32 i = 0; i < streamSectors; ++i)
        fat[dir + 1 + i] = i + 1 < streamSectors ? dir + 2 + i : kEnd;

    Bytes h;
    h.b.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.b.append(16, '\0');
    h.u16(0x003E);
    h.u16(0x0003);
    h.u16(0xFFFE);
    h.u16(9);
    h.u16(6);
    h.b.append(6, '\0');
    h.u32(0);
    h.u32(fatSectors);
    h.u32(dir);
    h.u32(0);
    h.u32(4096);
    h.u32(kEnd);
    h.u32(0);
    h.u32(kEnd);
    h.u32(0);
    // The header's slots list the FAT sectors from 0 on; unused slots are free.
    for (quint32 i = 0; i < 109; ++i)
        h.u32(i < fatSectors ? i : kFree);

    Bytes body;
    for (const quint32 f : fat)
        body.u32(f);
    // The root's child 1 is the Workbook entry; with start kEnd and size 0 the root owns no
    // sectors.
    body.b.append(directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0));
    // The size recorded is the stream size before rounding up to whole sectors.
    body.b.append(directoryEntry(QStringLiteral("Workbook"), 2, kFree, dir + 1, quint32(size)));
    // Two empty entries fill the rest of the directory sector.
    body.b.append(directoryEntry(QString(), 0, kFree, kFree, 0));
    body.b.append(directoryEntry(QString(), 0, kFree, kFree, 0));
    return h.b + body.b + stream;
}
