/*
 * Keeps an ini file in memory as its list of lines, decoded from Windows-1252 with CR LF turned
 * into LF, and edits that list in place so comments, order and unknown lines remain. Every lookup
 * starts with findSection, which takes the first header matching regardless of case, and
 * sectionEnd, which runs to the next header; readString, writeString, keys and eraseSection work
 * within that span. Nothing reaches the disk until save writes all lines back with CR LF through
 * QSaveFile.
 */
#include "platform/text/IniFile.h"

#include "platform/text/Cp1252.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionHeader(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

QString sectionName(const QString& line)
{
    const QString t = line.trimmed();
    // "[ Shop ]" gives "Shop".
    return t.mid(1, t.size() - 2).trimmed();
}

// The key of a "key=value" line, or an empty text.
QString keyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without "=" or starting with "=" has no key and is passed over by every lookup.
    return eq <= 0 ? QString() : line.left(eq).trimmed();
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path))
{
    QFile f(path_);
    // A missing or unreadable file leaves no lines; writes then build it from nothing and save
    // creates it.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = cp1252::decode(f.readAll());
    // A lone CR stays part of its line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = text.split(QLatin1Char('\n'));
    // Drops the empty piece after the final line end, so a load and save do not add a blank line
    // each time.
    if (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
}

qsizetype IniFile::findSection(const QString& section) const
{
    // With duplicate headers the first one wins for every operation.
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (isSectionHeader(lines_[i]) && sectionName(lines_[i]).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < lines_.size() && !isSectionHeader(lines_[i]))
        ++i;
    return i;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return fallback;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (keyOf(lines_[i]).compare(key, Qt::CaseInsensitive) == 0)
            return lines_[i].mid(lines_[i].indexOf(QLatin1Char('=')) + 1);
    }
    return fallback;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + QLatin1Char('=') + value;
    qsizetype header = findSection(section);
    if (header < 0) {
        // A new section goes at the very end of the file, with no blank line before it.
        lines_.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines_.append(line);
        return;
    }
    qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (keyOf(lines_[i]).compare(key, Qt::CaseInsensitive) == 0) {
            // Only the first matching key is replaced, and the whole line is rewritten as
            // key=value without blanks.
            lines_[i] = line;
            return;
        }
    }
    // New keys go behind the section's last entry, before any blank lines that separate sections.
    while (end > header + 1 && lines_[end - 1].trimmed().isEmpty())
        --end;
    lines_.insert(end, line);
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const qsizetype header = findSection(section);
    if (header < 0)
        return out;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QString k = keyOf(lines_[i]);
        if (!k.isEmpty())
            out.append(k);
    }
    return out;
}

void IniFile::eraseSection(const QString& section)
{
    const qsizetype header = findSection(section);
    if (header >= 0)
        lines_.erase(lines_.begin() + header, lines_.begin() + sectionEnd(header));
}

bool IniFile::save() const
{
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const QString& l : lines_)
        text += l + QStringLiteral("\r\n");
    f.write(cp1252::encode(text));
    // Only commit replaces the target; if it fails, false is returned.
    return f.commit();
}
