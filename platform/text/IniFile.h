#pragma once

#include <QString>
#include <QStringList>

// A Windows ini file read and written in its own form (Windows-1252, CR LF, order kept).
// Section and key names are compared without regard to case, as Windows does.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    QStringList keys(const QString& section) const;
    void eraseSection(const QString& section);

    // Writes the file; false when it could not be written.
    bool save() const;

private:
    qsizetype findSection(const QString& section) const;
    qsizetype sectionEnd(qsizetype header) const;

    QString path_;
    QStringList lines_;
};
