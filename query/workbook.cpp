#include "query/workbook.h"

#include "data/query.h"
#include "shell/atomicfile.h"
#include "shell/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

namespace Export {
namespace {

// The grid's data set walked without repainting the grid, and put back
// where it was afterwards.
struct QuietWalk {
    explicit QuietWalk(TQuery &q) : query(q), row(q.RecNo()) { q.DisableControls(); }
    ~QuietWalk() {
        query.SetRecNo(row);
        query.EnableControls();
    }
    TQuery &query;
    int row;
};

const QString kWorkPrefix = QStringLiteral(".kelvaro-export-");

// Work folders left by an export that was killed half way: ours, by name and owner.
void removeLeftovers(const QString &folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList({kWorkPrefix + QStringLiteral("??????")},
                                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries)
        if (!e.isSymLink() && e.ownerId() == ::getuid())
            QDir(e.absoluteFilePath()).removeRecursively();
}

} // namespace

// The list as numbers where they are numbers: prices and amounts with two
// decimals, quantities as they are; everything else as text.
ColumnKind KindOf(const QString &field) {
    static const QRegularExpression money(QStringLiteral("^(dj[1-6]|je[1-6]|zje)$"));
    static const QRegularExpression number(QStringLiteral("^sl[1-6]$"));
    if (money.match(field.toLower()).hasMatch())
        return ColumnKind::Money;
    if (number.match(field.toLower()).hasMatch())
        return ColumnKind::Number;
    return ColumnKind::Text;
}

// The .xlsx is made in a work folder of our own inside the target folder
// (nobody else can plant a link there), synced, and renamed over the target.
bool WriteXlsx(const QString &file, const QStringList &titles, const QVector<ColumnKind> &kinds,
               const std::function<bool(XlsxWriter &)> &rows) {
    // A read-only workbook stays as it is; the rename below would not ask.
    if (AtomicFile::IsWriteProtected(file))
        throw Exception(AtomicFile::WriteProtectedText(file));
    const QString folder = QFileInfo(file).absolutePath();
    removeLeftovers(folder);
    QTemporaryDir work(QDir(folder).filePath(kWorkPrefix + QStringLiteral("XXXXXX")));
    if (!work.isValid())
        throw Exception(AtomicFile::CannotWriteText(file));
    const QString temp = work.filePath(QStringLiteral("book.xlsx"));
    try {
        XlsxWriter writer(temp);
        writer.SetColumns(titles, kinds);
        if (!rows(writer))
            return false; // the work folder goes with everything in it
        writer.Save();
    } catch (const Exception &) {
        throw Exception(AtomicFile::CannotWriteText(file));
    }
    QFile made(temp);
    if (!made.open(QIODevice::ReadWrite) || ::fsync(made.handle()) != 0)
        throw Exception(AtomicFile::CannotWriteText(file));
    made.close();
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0)
        throw Exception(AtomicFile::CannotWriteText(file));
    return true;
}

int Room(bool xlsx) {
    return (xlsx ? XlsxWriter::kMaxRows : XlsWriter::kMaxRows) - 1;
}

Written WriteList(TQuery &q, const QVector<int> &fields, const QStringList &titles, const QString &file, bool xlsx,
                  const std::function<bool(int written)> &step) {
    QVector<ColumnKind> kinds;
    for (int f : fields)
        kinds << KindOf(q.FieldName(f));
    Written done;
    const QuietWalk walk(q);
    // Every record, until the sheet is full or the operator stops it. The
    // slip list is read anew by row key, so its rows do not pile up in the
    // list as they are written; any other list is walked as it is.
    const auto walkRows = [&](const std::function<bool(const QStringList &)> &add) {
        if (q.CanWalkByKey()) {
            bool stopped = false;
            q.WalkByKey([&](const QVector<QVariant> &row) {
                if (!step(done.rows)) {
                    stopped = true;
                    return false;
                }
                QStringList cells;
                cells.reserve(fields.size());
                for (int f : fields)
                    cells << q.TextOf(row, f);
                if (!add(cells))
                    return false; // the sheet is full
                ++done.rows;
                return true;
            });
            return !stopped;
        }
        for (q.First(); !q.Eof(); q.Next()) {
            if (!step(done.rows))
                return false;
            QStringList cells;
            cells.reserve(fields.size());
            for (int f : fields)
                cells << q.Text(q.RecNo(), f);
            if (!add(cells))
                break;
            ++done.rows;
        }
        return true;
    };
    if (xlsx) {
        done.whole = WriteXlsx(file, titles, kinds, [&](XlsxWriter &writer) {
            return walkRows([&writer](const QStringList &cells) { return writer.AddRow(cells); });
        });
    } else {
        XlsWriter writer;
        writer.SetColumns(titles, kinds);
        done.whole = walkRows([&writer](const QStringList &cells) { return writer.AddRow(cells); });
        if (done.whole)
            writer.Save(file);
    }
    return done;
}

} // namespace Export
