#pragma once

#include "query/xlswriter.h"
#include "query/xlsxwriter.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TQuery;

// A list of records written to a spreadsheet file, without windows: the
// list's own columns, titled, with numbers kept as numbers.
namespace Export {

// How a column of the slip list is written: prices and amounts as money
// (two decimals), quantities as numbers, everything else as text.
ColumnKind KindOf(const QString &field);

// Writes an .xlsx whole: made in a work folder of its own beside `file`,
// synced and renamed over it. `rows` returns false to give up: nothing is
// written and WriteXlsx returns false. Raises Exception, leaving `file` as
// it was.
bool WriteXlsx(const QString &file, const QStringList &titles, const QVector<ColumnKind> &kinds,
               const std::function<bool(XlsxWriter &)> &rows);

// The records a format holds below its title row.
int Room(bool xlsx);

struct Written {
    int rows = 0;      // records written
    bool whole = true; // false when `step` stopped it: then no file was written
};
// Writes the fields of every record of `q` (as far as the format holds) to
// `file`, as .xlsx or .xls. `step` is asked before each record with the
// number written so far; false stops the export and leaves no file. The
// list is walked without repainting what shows it and is put back on its
// record afterwards. Raises Exception when the file cannot be written.
Written WriteList(TQuery &q, const QVector<int> &fields, const QStringList &titles, const QString &file, bool xlsx,
                  const std::function<bool(int written)> &step);

} // namespace Export
