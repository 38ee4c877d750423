#pragma once

#include "printing/report/engine.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;

// The preview: the page as it will print, with zoom, open and save of the
// prepared report, print, find, page setup, export and page navigation.
class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    TPreviewForm(Report::Prepared prepared, QWidget *parent = nullptr);

    const Report::Prepared &Current() const { return m_prepared; }
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void FitWidth();
    void WholePage();
    void OpenPrepared();
    void SavePrepared();
    void PrintPage();
    void PageSetup();
    // Marks the items whose text holds the words; the number found.
    int Find(const QString &words);
    void Export();
    // What is told under the page: values that spill out of their box, lie
    // off the paper or in the default printer's unprintable border.
    QString OverflowWarning() const;
    // Whether the page setup has put another paper on for the next print.
    bool PageChanged() const;

    QAction *ZoomInAction = nullptr;
    QAction *ZoomOutAction = nullptr;
    QAction *FitWidthAction = nullptr;
    QAction *WholePageAction = nullptr;
    QAction *OpenAction = nullptr;
    QAction *SaveAction = nullptr;
    QAction *PrintAction = nullptr;
    QAction *FindAction = nullptr;
    QAction *PageSetupAction = nullptr;
    QAction *ExportAction = nullptr;
    QAction *CloseAction = nullptr;
    QLineEdit *FindText = nullptr;
    QCheckBox *ShowBackground = nullptr;
    QLabel *Warning = nullptr;
    QLabel *PageLabel = nullptr;
    QLabel *PaperLabel = nullptr; // the paper that will print

private:
    void Refresh();
    // The default printer's view of the page, again after the page changed.
    void CheckPage();
    // A page setup holds for one print or export; then the template's page is back.
    void BackToTemplatePage();
    QImage m_image;
    Report::Prepared m_prepared;
    QSizeF m_templatePaper;
    bool m_templateLandscape = false;
    Report::Unprintable m_unprintable;
    double m_zoom = 1.0;
    QVector<QRectF> m_found; // mm
    QScrollArea *m_scroll = nullptr;
    QLabel *m_page = nullptr;
};
