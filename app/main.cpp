#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <QStringList>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/formats/netcdffile.h"
#include "app/dialogs/aboutdialog.h"
#include "app/recentfiles.h"
#include "core/base/atomicfile.h"
#include "app/mainframe.h"
#include "app/view/picturewidget.h"
#include "app/qtui.h"
#include "app/view/voxview.h"

#ifndef VOX_VERSION
#define VOX_VERSION "2.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: voxmira [FILE]\n"
    "Opens the Voxmira window, with FILE (a grid, a scene file, a picture, VTK image\n"
    "data or a point file) if one is named.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -display DISPLAY, -style NAME, ...) are\n"
    "taken too. Without a window, use the batch tool voxmira-cli (voxmira-cli --help).\n";

// Qt's options that take a value, and those that do not (without their dashes).
bool IsQtOption(const std::string& name, bool* takesValue)
{
    static const char* const kWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                             "display", "geometry", "style", "stylesheet", "name", "title",
                                             "visual", "qmljsdebugger"};
    static const char* const kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "ncols", "cmap"};
    for (const char* o : kWithValue)
        if (name == o)
            return *takesValue = true;
    for (const char* o : kFlags)
        if (name == o) {
            *takesValue = false;
            return true;
        }
    return false;
}

// The program's own options, read before the toolkit starts (so that --help
// works without a display). Returns the exit code, or -1 to go on.
int ReadOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break; // what follows is a file name
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("Voxmira %s\n", VOX_VERSION);
            return 0;
        }
        std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
        if (const auto eq = name.find('='); eq != std::string::npos)
            name.resize(eq);
        bool takesValue = false;
        if (IsQtOption(name, &takesValue)) {
            if (takesValue && arg.find('=') == std::string::npos)
                ++i;
            continue;
        }
        std::fprintf(stderr, "voxmira: unknown option '%s'\n(voxmira --help lists the options)\n", argv[i]);
        return 2;
    }
    return -1;
}

// Whether an OpenGL context can be had at all on this display.
bool OpenGLAvailable()
{
    QOpenGLContext context;
    context.setFormat(vox::app::PictureWidget::surfaceFormat());
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int code = ReadOptions(argc, argv); code >= 0)
        return code;
    vox::KeepHdf5FromCleaningUpAtExit();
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

    // The picture needs OpenGL; without it the window cannot be shown.
    if (!OpenGLAvailable()) {
        const char* text = "没有可用的OpenGL，无法显示图形窗口。\n"
                           "请在带有OpenGL的显示器上运行Voxmira，或使用批处理工具 voxmira-cli（voxmira-cli --help）。";
        std::fprintf(stderr, "voxmira: no OpenGL is available on this display (platform %s).\n"
                             "Run it on a display with OpenGL, or use the batch tool voxmira-cli (voxmira-cli --help).\n",
                     qPrintable(QGuiApplication::platformName()));
        // A message box where the platform can show one.
        if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
            QGuiApplication::platformName() != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("Voxmira"), QString::fromUtf8(text));
        return 1;
    }

    CMainFrame frame;
    vox::app::QtUi ui(frame.progress());
    {
        // Hidden files that saves interrupted in an earlier run left behind
        // (where the file system has no unnamed temporary files), in the
        // folders of the files last used. A folder is read whole, and may be
        // large or on a slow network mount: that is done beside the window,
        // which does not wait for it.
        const vox::app::RecentFiles recent;
        QStringList folders{recent.lastFolder()};
        for (const QString& f : recent.files())
            folders << QFileInfo(f).absolutePath();
        folders.removeDuplicates();
        std::vector<std::string> paths;
        for (const QString& folder : folders)
            if (!folder.isEmpty())
                paths.push_back(QFile::encodeName(folder).toStdString());
        std::thread([paths = std::move(paths)] {
            for (const std::string& folder : paths)
                vox::RemoveStaleSaveFiles(folder);
        }).detach();
    }

    // Qt has taken its own options out; "--" may stand before a file name.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty() && args.first() == QLatin1String("--"))
        args.removeFirst();
    if (!args.isEmpty())
        frame.setCommandLineFile(args.first());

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
