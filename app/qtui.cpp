/*
 * Serves the program's Ui calls with Qt: modal message boxes, a counted wait cursor and a progress
 * reporter owned elsewhere. Constructing a QtUi registers it as the backend; destroying it first
 * takes back its open cursor overrides and then unregisters it, so the reporter must stay alive as
 * long as the backend is in use. The translation installer stands apart from the class and needs
 * the application object to exist.
 */
#include "app/qtui.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <span>

#include "core/base/ids.h"
#include "core/base/strings.h"

namespace vox::app {

bool InstallChineseTranslations()
{
    static QTranslator* translator = nullptr;
    // The pointer is set only after a successful install, so later calls do not load the file
    // again, while a failed attempt can be repeated.
    if (translator)
        return true;
    // Dates and file types in the file dialogs follow the default locale too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Only the translator is undone here; the default locale set above stays Chinese.
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}


QtUi::QtUi(vox::ProgressReporter& progress) : progress_(progress)
{
    vox::Ui::setBackend(this);
}

QtUi::~QtUi()
{
    // Qt stacks override cursors, so each one still counted needs its own pop; waitCursor(false)
    // lowers the count and so ends the loop.
    while (cursorDepth_ > 0)
        waitCursor(false);
    vox::Ui::setBackend(nullptr);
}

vox::MsgResult QtUi::message(const std::string& text, const std::string& caption, vox::MsgButtons buttons)
{
    QString title = caption.empty() ? QString::fromUtf8(vox::resourceString(ids::str::AppTitle))
                                    : QString::fromStdString(caption);
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(QString::fromStdString(text));

    // One table serves both ways: it creates the buttons and later turns the pressed one into the
    // result.
    struct Choice {
        QMessageBox::StandardButton button;
        const char* label;
        vox::MsgResult result;
    };
    static const Choice kOk[] = {{QMessageBox::Ok, "确定", vox::MsgResult::Ok}};
    static const Choice kYesNo[] = {{QMessageBox::Yes, "是(&Y)", vox::MsgResult::Yes},
                                    {QMessageBox::No, "否(&N)", vox::MsgResult::No}};
    static const Choice kAri[] = {{QMessageBox::Abort, "中止(&A)", vox::MsgResult::Abort},
                                  {QMessageBox::Retry, "重试(&R)", vox::MsgResult::Retry},
                                  {QMessageBox::Ignore, "忽略(&I)", vox::MsgResult::Ignore}};
    static const Choice kSave[] = {{QMessageBox::Save, "保存", vox::MsgResult::Save},
                                   {QMessageBox::Discard, "不保存", vox::MsgResult::Discard},
                                   {QMessageBox::Cancel, "取消", vox::MsgResult::Cancel}};
    std::span<const Choice> choices = kOk;
    switch (buttons) {
    case vox::MsgButtons::Ok:
        box.setIcon(QMessageBox::Warning);
        break;
    case vox::MsgButtons::YesNo:
        choices = kYesNo;
        box.setIcon(QMessageBox::Question);
        break;
    case vox::MsgButtons::AbortRetryIgnore:
        choices = kAri;
        box.setIcon(QMessageBox::Warning);
        break;
    case vox::MsgButtons::SaveDiscardCancel:
        choices = kSave;
        box.setIcon(QMessageBox::Question);
        break;
    }
    for (const Choice& c : choices) {
        QPushButton* b = box.addButton(c.button);
        // Qt's own label is replaced, so the wording does not depend on the translations being
        // loaded.
        b->setText(QString::fromUtf8(c.label));
        b->setIcon(QIcon());
    }
    // Enter takes the first entry of the table, for example Yes, Abort or Save.
    box.setDefaultButton(static_cast<QPushButton*>(box.button(choices.front().button)));

    // A wait cursor of a running operation must not hide the mouse pointer over the box.
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    // The flag was taken before this push, so the pop after exec() matches it and uncovers the
    // wait cursor again.
    if (overridden)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (overridden)
        QGuiApplication::restoreOverrideCursor();

    // With no recorded button this is NoButton, which matches no entry, and the defaults below
    // decide.
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Choice& c : choices)
        if (c.button == pressed)
            return c.result;
    // Closed without a button (Escape or the window's close box).
    switch (buttons) {
    case vox::MsgButtons::YesNo: return vox::MsgResult::No;
    case vox::MsgButtons::AbortRetryIgnore: return vox::MsgResult::Abort;
    case vox::MsgButtons::SaveDiscardCancel: return vox::MsgResult::Cancel;
    case vox::MsgButtons::Ok: break;
    }
    return vox::MsgResult::Ok;
}

void QtUi::waitCursor(bool on)
{
    if (on) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ++cursorDepth_;
    } else if (cursorDepth_ > 0) {
        // Nested calls are counted: on, on, off leaves the wait cursor up. A surplus off is
        // ignored, so it cannot pop an override set by other code.
        QGuiApplication::restoreOverrideCursor();
        --cursorDepth_;
    }
}

} // namespace vox::app
