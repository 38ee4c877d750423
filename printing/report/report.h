#pragma once

#include "printing/report/render.h"
#include "printing/report/template.h"

#include <QString>
#include <QStringList>

class QWidget;

// The report of the main window: it holds the template last loaded and
// shows, prints or designs it.
class TReport {
public:
    // Loads the template file, replacing the one held before.
    void LoadFromFile(const QString &path);
    const Report::Template &Layout() const { return m_template; }
    const QString &FileName() const { return m_path; }

    void ShowReport(const Report::Row &row, QWidget *parent);
    // False when the print dialog was cancelled.
    bool PrintReport(const Report::Row &row, QWidget *parent);
    // `fields` are the columns of the data set, `row` the sample the designer shows.
    void DesignReport(const Report::Row &row, const QStringList &fields, QWidget *parent);

private:
    QString BaseDir() const;
    Report::Template m_template;
    QString m_path;
};
