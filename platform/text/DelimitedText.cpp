/*
 * Splits separator-delimited bytes into rows and cells in one pass, keeps all cell bytes in one
 * compacted buffer with end offsets, and decodes a cell only when it is read. parse first picks
 * the encoding: a BOM or strict UTF-8 gives UTF-8, anything else Windows-1252. It then rewrites
 * the buffer in place while endCell and endRow record the offsets. cell and cellEmpty go through
 * span to map a row and column onto those offsets, and fromRows builds the same structures from
 * ready texts.
 */
#include "platform/text/DelimitedText.h"

#include "platform/text/Cp1252.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool startsWithBom(const QByteArray& b)
{
    return b.size() >= 3 && std::memcmp(b.constData(), kBom, 3) == 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const unsigned char* p, const unsigned char* end)
{
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            // memcpy reads the eight bytes without an aligned load; if no byte has its high bit
            // set, all eight are ASCII and are skipped at once.
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more;
        unsigned int min;
        unsigned int cp;
        // Lead bytes 0x80–0xBF (stray continuations) and 0xF8 and above fall to the else branch
        // and fail.
        if ((*p & 0xE0) == 0xC0) {
            more = 1, min = 0x80, cp = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            more = 2, min = 0x800, cp = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, cp = *p & 0x07;
        } else {
            return false;
        }
        // Fewer than more + 1 bytes left means the sequence is cut off at the end of the text.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Example: C0 80 decodes to 0, below the minimum 0x80, so it is overlong; ED A0 80 decodes
        // to U+D800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace

DelimitedText::Encoding DelimitedText::detectEncoding(const QByteArray& bytes)
{
    if (startsWithBom(bytes))
        return Encoding::Utf8;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Pure ASCII counts as UTF-8. A single invalid byte anywhere, such as a lone E4 for "ä" in
    // Windows-1252, makes the whole file Windows-1252.
    return validUtf8(p, p + bytes.size()) ? Encoding::Utf8 : Encoding::Cp1252;
}

void DelimitedText::endCell(qsizetype at)
{
    cellEnd_.push_back(static_cast<quint32>(at));
}

void DelimitedText::endRow()
{
    // first is the cellEnd_ index where this row began, so the difference below is this row's cell
    // count.
    const quint32 first = rowEnd_.empty() ? 0 : rowEnd_.back();
    rowEnd_.push_back(static_cast<quint32>(cellEnd_.size()));
    columns_ = std::max(columns_, static_cast<int>(cellEnd_.size() - first));
}

// One pass over the bytes. Separators, quotes and line ends are ASCII in both encodings, so
// the bytes are split as they are and decoded per cell when read. Unquoted texts are copied
// down over the quotes they lose, so the file's buffer holds the cells afterwards.
DelimitedText DelimitedText::parse(QByteArray bytes, char separator)
{
    // Offsets are stored as quint32, so a buffer that does not fit them is refused.
    if (static_cast<quint64>(bytes.size()) >= std::numeric_limits<quint32>::max())
        throw std::runtime_error("Datei ist zu groß");
    DelimitedText t;
    t.encoding_ = detectEncoding(bytes);
    char* buf = bytes.data();
    const qsizetype n = bytes.size();
    t.cellEnd_.reserve(std::size_t(n / 8));
    // Lookup table of the bytes that end an unquoted cell.
    bool stop[256] = {};
    stop[static_cast<unsigned char>(separator)] = stop['\n'] = stop['\r'] = true;
    // The BOM is skipped so it does not become part of the first cell.
    qsizetype r = startsWithBom(bytes) ? 3 : 0;
    qsizetype w = 0;
    bool rowOpen = false;
    while (r < n) {
        rowOpen = true;
        // One cell.
        if (buf[r] == '"') {
            ++r;
            while (r < n) {
                const char c = buf[r];
                if (c == '"') {
                    if (r + 1 < n && buf[r + 1] == '"') {
                        // A doubled quote inside quotes gives one quote: "a""b" becomes a"b. Since
                        // w never passes r, writing at w never overwrites unread bytes.
                        buf[w++] = '"';
                        r += 2;
                        continue;
                    }
                    ++r;
                    break;
                }
                buf[w++] = c;
                ++r;
            }
        }
        // Unquoted text, or what follows a closing quote, up to the separator or line end.
        const qsizetype from = r;
        while (r < n && !stop[static_cast<unsigned char>(buf[r])])
            ++r;
        // Text after a closing quote is appended to the same cell ("ab"cd becomes abcd); memmove
        // because source and target may overlap.
        if (w != from)
            std::memmove(buf + w, buf + from, std::size_t(r - from));
        w += r - from;
        t.endCell(w);
        if (r >= n)
            break;
        const char c = buf[r++];
        if (c == separator) {
            if (r >= n)
                t.endCell(w); // a separator at the very end opens one more empty cell
            continue;
        }
        // CR LF counts as one line end; a lone CR or LF each end a row. An empty line yields a row
        // with one empty cell.
        if (c == '\r' && r < n && buf[r] == '\n')
            ++r;
        t.endRow();
        rowOpen = false;
    }
    // A last line without a line end still becomes a row, while a final line end adds no empty
    // row.
    if (rowOpen)
        t.endRow();
    // Only the compacted cell bytes remain in the buffer that becomes pool_.
    bytes.truncate(w);
    bytes.squeeze();
    t.pool_ = std::move(bytes);
    t.cellEnd_.shrink_to_fit();
    t.rowEnd_.shrink_to_fit();
    return t;
}

DelimitedText DelimitedText::fromRows(const std::vector<QStringList>& rows)
{
    DelimitedText t;
    t.encoding_ = Encoding::Utf8;
    for (const QStringList& row : rows) {
        for (const QString& cell : row) {
            t.pool_.append(cell.toUtf8());
            t.endCell(t.pool_.size());
        }
        // An empty row still becomes a row with zero cells.
        t.endRow();
    }
    return t;
}

int DelimitedText::cellCount(int row) const
{
    // row must be in range: unlike span, this does no bounds check.
    const quint32 first = row == 0 ? 0 : rowEnd_[row - 1];
    return static_cast<int>(rowEnd_[row] - first);
}

std::pair<quint32, quint32> DelimitedText::span(int row, int column) const
{
    // Out-of-range positions give an empty span, which cell and cellEmpty read as an empty cell.
    if (row < 0 || row >= rowCount() || column < 0)
        return {0, 0};
    const quint32 first = row == 0 ? 0 : rowEnd_[row - 1];
    const quint32 index = first + static_cast<quint32>(column);
    if (index >= rowEnd_[row])
        return {0, 0};
    // Offsets run on across rows, so a cell begins where the previous cell of the whole text
    // ended.
    const quint32 begin = index == 0 ? 0 : cellEnd_[index - 1];
    return {begin, cellEnd_[index]};
}

QString DelimitedText::cell(int row, int column) const
{
    const auto [begin, end] = span(row, column);
    if (begin == end)
        return QString();
    const char* p = pool_.constData() + begin;
    const qsizetype size = end - begin;
    if (encoding_ == Encoding::Utf8)
        return QString::fromUtf8(p, size);
    // fromRawData wraps the pool bytes without copying them for the decoder.
    return cp1252::decode(QByteArray::fromRawData(p, size));
}

bool DelimitedText::cellEmpty(int row, int column) const
{
    const auto [begin, end] = span(row, column);
    return begin == end;
}
