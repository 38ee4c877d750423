#pragma once

#include "query/xlswriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace Export {

// An Excel 2007+ workbook (.xlsx) with one sheet, in the same layout as the
// .xls: the titles in bold and frozen, columns as wide as their values,
// text cells as text, numbers as numbers. The rows go through the
// compressor into the file as they come; nothing but the current chunk is
// held. The package is a zip written here: the sheet deflated, the small
// parts stored.
class XlsxWriter {
public:
    static constexpr int kMaxRows = 1048576;
    explicit XlsxWriter(const QString &fileName);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    void SetColumns(const QStringList &titles, const QVector<ColumnKind> &kinds);
    // False when the sheet is full.
    bool AddRow(const QStringList &cells);
    // Finishes the package. Raises Exception when the file cannot be written.
    void Save();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Export
