#pragma once
// The files last opened, shown at the end of the "文件(&F)" menu as
// "1 path", and the folder of the last file opened or saved, proposed by
// every file dialog. Both are kept in the settings store across runs.
#include <QString>
#include <QStringList>

namespace vox::app {

class RecentFiles {
public:
    static constexpr int kMaxFiles = 8;

    // The files, most recent first (absolute paths).
    QStringList files() const;
    // A file was opened: it goes to the front (once), the list keeps kMaxFiles,
    // and its folder becomes the last folder.
    void addOpened(const QString& path);
    // A file was written (or chosen in a file dialog): its folder becomes the last folder.
    void noteFolderOf(const QString& path);
    // Removes a file from the list.
    void remove(const QString& path);

    // The folder of the last file opened or saved ("" when none is known or
    // it is gone).
    QString lastFolder() const;
    // What a file dialog proposes: a name without a folder is put into the
    // last folder; an empty name proposes the last folder itself.
    QString proposal(const QString& proposed) const;

    // The menu text of entry index (from 0): "&1 path", the path shortened
    // in the middle when it is long, '&' doubled.
    static QString menuText(int index, const QString& path);

private:
    void store(const QStringList& files) const;
};

} // namespace vox::app
