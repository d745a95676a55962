/*
 * Keeps the recent files and the last folder in the settings store, with no copy in the object:
 * each call reads the store afresh, and a change writes the whole list back. addOpened() updates
 * the list and then hands the file to noteFolderOf(); proposal() builds on what lastFolder()
 * finds.
 */
#include "app/recentfiles.h"

#include <QDir>
#include <QFileInfo>

#include "app/settings.h"

namespace vox::app {

namespace {
const char* const kFilesKey = "recentFiles/files";
const char* const kFolderKey = "recentFiles/lastFolder";
constexpr int kMenuTextLength = 64;

// Gives a path one spelling, since the list compares entries as plain strings. Relative paths are
// resolved against the current directory; symbolic links are not followed.
QString Absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
} // namespace

QStringList RecentFiles::files() const
{
    QStringList list = OpenSettings()->value(QString::fromLatin1(kFilesKey)).toStringList();
    list.removeAll(QString());
    while (list.size() > kMaxFiles)
        list.removeLast();
    return list;
}

void RecentFiles::store(const QStringList& list) const
{
    OpenSettings()->setValue(QString::fromLatin1(kFilesKey), list);
}

void RecentFiles::addOpened(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString file = Absolute(path);
    QStringList list = files();
    list.removeAll(file);
    list.prepend(file);
    while (list.size() > kMaxFiles)
        list.removeLast();
    store(list);
    noteFolderOf(file);
}

void RecentFiles::noteFolderOf(const QString& path)
{
    if (path.isEmpty())
        return;
    OpenSettings()->setValue(QString::fromLatin1(kFolderKey), QFileInfo(Absolute(path)).absolutePath());
}

void RecentFiles::remove(const QString& path)
{
    QStringList list = files();
    // Removes both the text as given and its absolute form, so an entry stored in another spelling
    // can still be removed.
    list.removeAll(path);
    list.removeAll(Absolute(path));
    store(list);
}

QString RecentFiles::lastFolder() const
{
    const QString folder = OpenSettings()->value(QString::fromLatin1(kFolderKey)).toString();
    // Checked at every read: a folder that is gone yields "", but its setting stays and counts
    // again if the folder returns.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString RecentFiles::proposal(const QString& proposed) const
{
    const QString folder = lastFolder();
    if (folder.isEmpty())
        return proposed;
    if (proposed.isEmpty())
        return folder + QLatin1Char('/');
    // A name that already says where it lives keeps its own folder.
    if (proposed.contains(QLatin1Char('/')))
        return proposed;
    return QDir(folder).filePath(proposed);
}

QString RecentFiles::menuText(int index, const QString& path)
{
    QString shown = QDir::toNativeSeparators(path);
    if (shown.size() > kMenuTextLength) {
        // One character is left for the ellipsis: of 64, keep is 63, so 31 from the start and 32
        // from the end remain.
        const int keep = kMenuTextLength - 1;
        shown = shown.left(keep / 2) + QChar(0x2026) + shown.right(keep - keep / 2);
    }
    // Done after shortening, so that a doubled '&' is not cut in half; the result may therefore
    // exceed 64 characters.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The path is inserted last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

} // namespace vox::app
