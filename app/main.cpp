#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QScreen>
#include <QStringList>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <clocale>

#include "app/dialogs/aboutdialog.h"
#include "app/recentfiles.h"
#include "core/base/atomicfile.h"
#include "app/mainframe.h"
#include "app/view/picturewidget.h"
#include "app/qtui.h"
#include "app/view/voxview.h"

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(vox::app::PictureWidget::surfaceFormat());
    QApplication app(argc, argv);
    // Qt takes the process locale from the environment; numbers are always
    // read and written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setOrganizationName(QStringLiteral("Voxmira"));
    QApplication::setApplicationName(QStringLiteral("Voxmira"));
    // The desktop entry's name, so that the window and its entry belong together.
    QGuiApplication::setDesktopFileName(QStringLiteral("voxmira"));
    QApplication::setWindowIcon(vox::app::programIcon());
    vox::app::InstallChineseTranslations();
    // Chinese texts in simplified glyphs whatever the user's language.
    QFont font = QApplication::font();
    font.setFamilies({font.family(), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")});
    QApplication::setFont(font);

    CMainFrame frame;
    vox::app::QtUi ui(frame.progress());
    {
        // Hidden files that saves interrupted in an earlier run left behind
        // (where the file system has no unnamed temporary files), in the
        // folders of the files last used.
        const vox::app::RecentFiles recent;
        QStringList folders{recent.lastFolder()};
        for (const QString& f : recent.files())
            folders << QFileInfo(f).absolutePath();
        folders.removeDuplicates();
        for (const QString& folder : folders)
            if (!folder.isEmpty())
                vox::RemoveStaleSaveFiles(QFile::encodeName(folder).toStdString());
    }

    const QStringList args = QApplication::arguments();
    if (args.size() > 1)
        frame.setCommandLineFile(args.at(1));

    if (frame.restoreWindowSettings()) {
        // As the last run left it (maximised or not).
        frame.show();
    } else {
        // Fill the screen even where no window manager maximises the window.
        if (QScreen* screen = frame.screen())
            frame.setGeometry(screen->availableGeometry());
        frame.showMaximized();
    }
    frame.initialUpdate();
    return app.exec();
}
