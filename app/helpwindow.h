#pragma once
// The manual's window: the contents on the left (one entry per heading of
// the manual), a search field with the sections that hold the words sought,
// and the page itself in a QTextBrowser.
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace vox::app {

// The manual's start page: the first of the places the manual is looked for
// that holds it ("" when none does). By default: beside the installed program
// (../share/voxmira/manual), then the source tree's copy.
QString FindManual();
// Tests: look in these folders instead (empty: the default places).
void SetManualFolders(const QStringList& folders);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // page: the manual's start page (from FindManual()).
    explicit HelpWindow(const QString& page, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }
    QTreeWidget* contents() const { return contents_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* results() const { return results_; }

    // Shows the sections that contain every word of text (any case); the
    // first hit is shown and marked in the page. Returns how many sections.
    // Runs as the search field's text changes.
    int search(const QString& text);
    // Shows the section of a heading anchor.
    void showAnchor(const QString& anchor);

private:
    QTextBrowser* browser_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* results_ = nullptr;

    struct Section {
        QString anchor;
        QString title;
        int level = 0;
        QString text; // the section's plain text, for the search
    };
    QList<Section> sections_;

    void readSections(const QString& page);
    void fillContents();
    void markFirst(const QString& word);
};

} // namespace vox::app
