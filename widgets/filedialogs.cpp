/*
 * Asks for a file to save or open, either through Qt's own QFileDialog with column text in
 * Chinese, or, once scripted, from a queue of answers with no dialog shown. The scripted flag and
 * the queue live in one process-wide State. SetScripted switches the mode and empties the queue.
 * QueueAnswer adds an answer, and each later Get call takes the oldest one. Both Get functions
 * return an empty name when nothing is chosen, so callers handle cancelling and an exhausted queue
 * the same way.
 */
#include "widgets/filedialogs.h"

#include "widgets/modal.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QQueue>
#include <QTimer>
#include <QTreeView>

namespace FileDialogs {
namespace {

struct Answer {
    QString fileName;
    QString filter;
};

struct State {
    bool scripted = false;
    QQueue<Answer> answers;
};

State &state() {
    // Built on first use and shared by every call in the process.
    static State s;
    return s;
}

QString scripted(const QString &filter, QString *selectedFilter) {
    // An empty queue gives an empty Answer: an empty name, as when a person cancels. The filter
    // falls back to the first one in the list: "Text (*.txt);;All (*)" gives "Text (*.txt)".
    const Answer a = state().answers.isEmpty() ? Answer{} : state().answers.dequeue();
    if (selectedFilter)
        *selectedFilter = a.filter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : a.filter;
    return a.fileName;
}

// The chooser's size, kind and date columns as a Chinese reader writes
// them: the file model words them in the machine's language ("Folder",
// "12 Dec"), whatever the program's. The titles are the ones Windows users
// know.
class ChineseColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList titles{QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                                        QStringLiteral("修改日期")};
        // Only the four horizontal display titles are replaced; other sections, orientations and
        // roles come from the file model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles.size())
            return titles[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // The name column and every role except display text are passed through unchanged.
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        switch (index.column()) {
        case 1:
            // Sizes are worded by the Chinese locale; folders show no size.
            return info.isDir() ? QString() : chinese.formattedDataSize(info.size());
        case 2:
            if (info.isDir())
                return QStringLiteral("文件夹");
            // "report.csv" shows as "csv 文件"; a name with no suffix shows as "文件".
            return info.suffix().isEmpty() ? QStringLiteral("文件") : QStringLiteral("%1 文件").arg(info.suffix());
        default:
            // Column 3: the modification time as year-month-day and 24-hour time.
            return chinese.toString(info.lastModified(), QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    }
};

// Qt's own chooser on every desktop, so its words are the program's.
QString run(QWidget *parent, QFileDialog::AcceptMode mode, const QString &caption, const QString &filter,
            QString *selectedFilter, const QString &directory) {
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // the program asks its own question
    } else {
        // When opening, only an existing file can be accepted.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The dialog owns the proxy and destroys it with itself.
    dialog.setProxyModel(new ChineseColumns(&dialog));
    // Room for whole names and whole dates.
    dialog.resize(std::max(dialog.width(), 780), std::max(dialog.height(), 460));
    // The list view is found by its object name. When there is none, the dialog keeps its own
    // column widths.
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // Once shown: the dialog sets its own widths as it opens.
        QTimer::singleShot(0, view, [view] {
            const QFontMetrics metrics(view->font());
            // The name column is 30 'M's wide; the date column fits the widest date and time text
            // plus 24 pixels.
            view->header()->resizeSection(0, metrics.horizontalAdvance(QLatin1Char('M')) * 30);
            view->header()->resizeSection(3, metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59")) + 24);
        });
    }
    // A filter passed in by the caller is selected in advance; an empty one leaves the dialog's
    // first filter selected.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // Cancelling returns an empty name and leaves the caller's filter unchanged.
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    // The first chosen path, or empty when there is none.
    return dialog.selectedFiles().value(0);
}

} // namespace

QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &filter, QString *selectedFilter,
                        const QString &directory) {
    // In scripted mode the caption, folder and parent are ignored and no dialog is built.
    if (state().scripted)
        return scripted(filter, selectedFilter);
    return run(parent, QFileDialog::AcceptSave, caption, filter, selectedFilter, directory);
}

QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &directory) {
    if (state().scripted)
        return scripted(filter, nullptr);
    return run(parent, QFileDialog::AcceptOpen, caption, filter, nullptr, directory);
}

void SetScripted(bool on) {
    state().scripted = on;
    // The queue is emptied when switching either way, so answers never carry over into the next
    // mode.
    state().answers.clear();
}

void QueueAnswer(const QString &fileName, const QString &filter) {
    state().answers.enqueue({fileName, filter});
}

} // namespace FileDialogs
