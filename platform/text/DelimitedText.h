#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Delimited text (";"-separated exports and answers) held compactly: every cell's text lies
// in one buffer in the file's own encoding, and a cell costs four bytes of bookkeeping.
// Quoted fields may hold the separator, doubled quotes and line breaks; lines end in CR LF,
// LF or a lone CR. The encoding is UTF-8 when the text starts with its byte-order mark or is
// valid UTF-8, Windows-1252 otherwise.
class DelimitedText {
public:
    enum class Encoding { Utf8, Cp1252 };

    DelimitedText() = default;

    // Parses the bytes; the buffer is reused for the cell texts.
    static DelimitedText parse(QByteArray bytes, char separator = ';');
    // Rows given as texts (a spreadsheet, a test), kept in the same compact form.
    static DelimitedText fromRows(const std::vector<QStringList>& rows);

    static Encoding detectEncoding(const QByteArray& bytes);

    int rowCount() const { return static_cast<int>(rowEnd_.size()); }
    int cellCount(int row) const;
    // The widest row's cell count.
    int columnCount() const { return columns_; }
    // Empty beyond the end of a short row.
    QString cell(int row, int column) const;
    // True when the cell holds no character at all.
    bool cellEmpty(int row, int column) const;
    Encoding encoding() const { return encoding_; }

private:
    std::pair<quint32, quint32> span(int row, int column) const;
    void endCell(qsizetype at);
    void endRow();

    QByteArray pool_;
    std::vector<quint32> cellEnd_;  // end of each cell in pool_; it starts where the one before ends
    std::vector<quint32> rowEnd_;   // index into cellEnd_ behind each row's last cell
    int columns_ = 0;
    Encoding encoding_ = Encoding::Utf8;
};
