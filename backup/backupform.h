#pragma once

#include <QDialog>

#include "backup/backupfiles.h"
#include "data/dbconfig.h"

#include <functional>

class QComboBox;
class QLabel;
class QTableWidget;
class QListView;
class QPushButton;
class QRadioButton;
class QTreeView;
class QFileSystemModel;
class TDemoDM;
class TEdit;

// "数据备份与恢复": copies the database file into a backup folder, and puts
// a backup back in its place.
class TFormxtbf : public QDialog {
    Q_OBJECT
public:
    TFormxtbf(TDemoDM &dm, QWidget *parent = nullptr);

    static QString DefaultFolder();
    // The folder of the path field; a bare name counts from the program's folder.
    QString ChosenFolder() const;
    // Runs after a restore: everything read from the old database is read again.
    std::function<void()> AfterRestore;
    void FormShow();
    void RadioButton1Click();
    void RadioButton2Click();
    void Edit1KeyPress(QChar &key);
    void BitBtn4Click(); // the folder chooser
    void BitBtn1Click(); // back up
    void BitBtn2Click(); // restore
    void BitBtn3Click(); // close

    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLabel *Label1 = nullptr;
    TEdit *Edit1 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QLabel *Source = nullptr; // which database the backup copies

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Closes the connection for the file work, and always opens it again,
    // with the lists that were open.
    class Offline;
    void RestoreServer();
    void FinishRestore(const QString &failure, const QString &safety);
    TDemoDM &m_dm;
    DatabaseConfig m_server;
};

// "选择要恢复的备份": the backups and safety copies with their dates and
// how many slips each holds, or any other file.
class TFormhf : public QDialog {
    Q_OBJECT
public:
    TFormhf(QList<BackupFiles::Copy> copies, QWidget *parent = nullptr);
    // The copy chosen; empty when none was.
    QString Chosen() const { return m_chosen; }
    void Choose(int row); // "恢复" on a row of the list
    void OtherFile();     // "其他文件…"

    QTableWidget *List = nullptr;
    QPushButton *RestoreButton = nullptr;
    QPushButton *OtherButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    QList<BackupFiles::Copy> m_copies;
    QString m_chosen;
};

// "确定路径": a folder chooser over the mounted file systems.
class Tqdljfm : public QDialog {
    Q_OBJECT
public:
    Tqdljfm(TEdit *target, QWidget *parent = nullptr);

    // The mounted file systems offered as drives: the root, the home
    // folder's, removable media.
    static QStringList Drives();
    QString CurrentFolder() const;
    void SetFolder(const QString &folder);
    void DriveComboBox1Change();
    void BitBtn1Click(); // new folder
    void BitBtn2Click(); // accept

    QComboBox *DriveComboBox1 = nullptr;
    QTreeView *DirectoryListBox1 = nullptr;
    QListView *FileListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowDrive(const QString &root);
    // The chosen folder in view, its name from its start.
    void ShowCurrentFolder();
    void ShowCurrentFolderSoon();
    void BackHome(const QString &message);
    TEdit *m_target;
    QFileSystemModel *m_dirs = nullptr;
    QFileSystemModel *m_files = nullptr;
    QString m_filesOf; // the folder whose files the file list shows
    void ShowFilesOf(const QString &folder);
    bool m_changing = false;
    bool m_operatorMoved = false; // the operator scrolled or clicked: the list stays where they put it
};
