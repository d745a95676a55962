#pragma once
// The program's only view: the OpenGL picture on the left and a column of
// controls on the right, with the view's own state (camera, flags, layers).
#include <QString>
#include <QWidget>
#include <functional>

#include "app/commands.h"
#include "core/doc/viewstate.h"

namespace vox::app {
class PictureWidget;
}

class CVoxView : public QWidget {
    Q_OBJECT
public:
    // Width of the form in dialog units, the picture frame's size and margin.
    static constexpr int kFormWidthDlu = 680;
    static constexpr int kFormHeightDlu = 423;
    static constexpr int kPictureWidthDlu = 505;
    static constexpr int kPictureHeightDlu = 413;
    static constexpr int kMarginDlu = 5;

    explicit CVoxView(QWidget* parent = nullptr);

    vox::ViewState& state() { return state_; }
    const vox::ViewState& state() const { return state_; }
    vox::app::PictureWidget* picture() const { return picture_; }
    QWidget* controlColumn() const { return column_; }

    // The document's flags that the command rules read. Until a provider is
    // set the document counts as empty.
    void setDocFlagsProvider(std::function<vox::app::DocFlags()> provider);
    vox::app::DocFlags docFlags() const;

    // The file named on the command line; opened by every initial update.
    void setCommandLineFile(const QString& path) { commandLineFile_ = path; }
    const QString& commandLineFile() const { return commandLineFile_; }

    // Runs when the window first shows the view and again on Ctrl+N: takes the
    // picture's rectangle and opens the command-line file, if any.
    void initialUpdate();

    // Opens a file by its extension. The view only records the path; the file
    // dispatch of the document is plugged in here.
    void openFile(const QString& path);
    const QString& lastOpenedFile() const { return lastOpenedFile_; }

    // Dialog units of the form's font to pixels.
    int dluX(int units) const;
    int dluY(int units) const;

signals:
    // The state the command rules read has changed outside a command.
    void commandStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    vox::ViewState state_;
    vox::app::PictureWidget* picture_ = nullptr;
    QWidget* column_ = nullptr;
    std::function<vox::app::DocFlags()> docFlagsProvider_;
    QString commandLineFile_;
    QString lastOpenedFile_;
    void updatePictureRect();
};
