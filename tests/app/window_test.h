#pragma once
// What the window's tests share: finding and clicking controls by their ids,
// writing small grid files, and a main window on screen whose dialogs and
// file choosers answer as the test says.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/colordialogs.h"
#include "app/mainframe.h"
#include "app/settings.h"
#include "app/view/voxview.h"
#include "core/base/ids.h"
#include "core/base/recording.h"
#include "core/formats/gridfile.h"

namespace vox::test {

template <class W = QWidget>
W* control(const QWidget* parent, int id)
{
    return parent->findChild<W*>(QString::number(id));
}

// Clicks the button of that id inside parent (a dialog or the view); a
// missing button fails the test.
inline void click(const QWidget* parent, int id)
{
    auto* b = control<QAbstractButton>(parent, id);
    QVERIFY2(b, qPrintable(QStringLiteral("no button %1").arg(id)));
    b->click();
}

inline QStringList texts(const RecordingUi& ui)
{
    QStringList t;
    for (const std::string& s : ui.texts())
        t << QString::fromStdString(s);
    return t;
}

// Answers the next file dialog as a user does: picks the file type of that
// index in its list, types the name and presses Enter. The dialog is Qt's own
// (no native dialog on this platform), so what it reports is what the program
// reads from it. asked, when given, receives the file types it listed.
inline void answerFileDialog(const QString& name, int filterIndex, QStringList* asked = nullptr)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* combo = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!dialog || !dialog->isVisible() || !combo || !edit) {
            QTimer::singleShot(10, *poll);
            return;
        }
        if (asked) {
            asked->clear();
            for (int i = 0; i < combo->count(); ++i)
                *asked << combo->itemText(i);
        }
        if (filterIndex >= combo->count()) {
            dialog->reject();
            return;
        }
        combo->setCurrentIndex(filterIndex);
        emit combo->activated(filterIndex); // as a choice with the mouse or the keys reports it
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
        if (dialog->isVisible()) // a question over the dialog (replace the file?) or a refused name
            dialog->reject();
    };
    QTimer::singleShot(0, *poll);
}

// The ways a user chooses a radio button or a check box: the mouse, the
// space bar while it has the focus, an arrow key from its neighbour in the
// row (the right arrow), and the accessibility layer's toggle action (what screen readers
// and the test driver of the real window use).
enum class ChooseBy { Mouse, Space, Arrow, Accessibility };

inline const char* chooseByName(ChooseBy by)
{
    switch (by) {
    case ChooseBy::Mouse: return "mouse";
    case ChooseBy::Space: return "space";
    case ChooseBy::Arrow: return "arrow";
    case ChooseBy::Accessibility: return "accessibility";
    }
    return "";
}

// neighbour: the button beside b in its group (for ChooseBy::Arrow: the
// focus starts there and the arrow key moves to b, which comes after it).
inline void chooseButton(QAbstractButton* b, ChooseBy by, QAbstractButton* neighbour = nullptr)
{
    switch (by) {
    case ChooseBy::Mouse: QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); break;
    case ChooseBy::Space:
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
        break;
    case ChooseBy::Arrow:
        QVERIFY(neighbour);
        neighbour->setFocus();
        QTest::keyClick(neighbour, Qt::Key_Right);
        break;
    case ChooseBy::Accessibility: {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        QVERIFY(a && a->actionInterface());
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        break;
    }
    }
}

// Writes a grid file; returns its path, or "" when it could not be written.
inline QString writeGridFile(const QString& path, const GridHeader& h, const std::vector<float>& values,
                             const char magic[4] = "DSGD")
{
    return WriteGridFile(QFile::encodeName(path).toStdString(), h, values.data(), magic) == GridOk ? path : QString();
}

// The main window, shown, with every message recorded instead of shown and
// the open-file dialog answered by `chosen` (what it was asked is kept).
struct Window {
    RecordingUi ui;
    QTemporaryDir dir;
    // What the window remembers (recent files, last folder, geometry) goes to
    // a settings file of the test's own, so that no test sees another's.
    QString settingsFile;
    CMainFrame frame;
    CVoxView* view = frame.view();
    QString chosen;
    QStringList filters;   // the filters the open-file dialog was asked with
    QStringList proposals; // the names it proposed

    // settings: the settings file to use (a window "after a restart" shares
    // its predecessor's); by default a new one in dir.
    explicit Window(QSize size = QSize(1400, 900), const QString& settings = QString())
        : settingsFile(useSettings(settings.isEmpty() ? dir.filePath(QStringLiteral("voxmira.ini")) : settings))
    {
        frame.dialogs().setOpenFileChooser([this](const char* filter, const QString& proposed) {
            filters << QString::fromUtf8(filter);
            proposals << proposed;
            return chosen;
        });
        frame.resize(size);
        frame.show();
        if (QTest::qWaitForWindowExposed(&frame))
            frame.initialUpdate();
    }
    // Dialogs of type D are run by runner instead of the user.
    template <class D>
    void onDialog(std::function<int(D&)> runner)
    {
        frame.dialogs().onDialog<D>(std::move(runner));
    }
    // Every grid read from now on is confirmed in the graphics-control dialog in voxel mode.
    void confirmGridsAsVoxels();
    int open(const QString& path) { return frame.openFile(path); }
    template <class W = QWidget>
    W* control(int id) const
    {
        return test::control<W>(view, id);
    }
    void click(int id) const { test::click(view, id); }

    static QString useSettings(const QString& file)
    {
        app::SetSettingsFile(file);
        return file;
    }
};

inline void Window::confirmGridsAsVoxels()
{
    onDialog<CGraphControlDlg>([](CGraphControlDlg& d) {
        test::click(&d, ids::colordlg::Voxel);
        test::click(&d, ids::colordlg::Ok);
        return d.result();
    });
}

} // namespace vox::test
