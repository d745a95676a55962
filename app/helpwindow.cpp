/*
 * Finds the HTML manual on disk and shows it in a window with a contents tree and a search over
 * its sections. The browser loads the page for display, while readSections() parses the same file
 * into sections_, from which both fillContents() and search() work. Tree and result items carry
 * the anchor of their section under kAnchorRole, and showAnchor() scrolls the browser to it. The
 * constructor must read the sections before it fills the tree.
 */
#include "app/helpwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vox::app {

namespace {

// The list is made on the first call, so it can be used during static initialisation too.
QStringList& ManualFolders()
{
    static QStringList folders;
    return folders;
}

constexpr int kAnchorRole = Qt::UserRole;

} // namespace

// The given folders replace the built-in ones entirely; an empty list brings the built-in ones
// back.
void SetManualFolders(const QStringList& folders) { ManualFolders() = folders; }

// Returns the cleaned absolute path of index.html in the first folder that has one, or an empty
// string when none does.
QString FindManual()
{
    QStringList folders = ManualFolders();
    if (folders.isEmpty()) {
        const QString bin = QCoreApplication::applicationDirPath();
        // The order decides which manual wins: the installed data folder, then a folder beside the
        // program, then the source tree. The first two start from the program's own folder, so the
        // working directory does not matter.
        folders << QDir(bin).filePath(QStringLiteral("../" VOX_INSTALL_DATADIR "/voxmira/manual"))
                << QDir(bin).filePath(QStringLiteral("manual")) << QStringLiteral(VOX_SOURCE_MANUAL_DIR);
    }
    for (const QString& folder : folders) {
        const QString page = QDir(folder).filePath(QStringLiteral("index.html"));
        if (QFileInfo(page).isFile())
            return QDir::cleanPath(QFileInfo(page).absoluteFilePath());
    }
    return QString();
}

// Qt::Window makes this a separate top-level window even when a parent is given.
HelpWindow::HelpWindow(const QString& page, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Voxmira帮助"));
    resize(1100, 760);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // Web links open in the desktop's browser instead of replacing the manual.
    browser_->setOpenExternalLinks(true);
    browser_->setAccessibleName(QStringLiteral("帮助内容"));

    contents_ = new QTreeWidget(this);
    contents_->setObjectName(QStringLiteral("helpContents"));
    contents_->setHeaderHidden(true);
    contents_->setAccessibleName(QStringLiteral("目录"));
    // Activation covers the keyboard and itemClicked the single click. Both may fire for one
    // action, which only scrolls to the same anchor again.
    connect(contents_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { showAnchor(item->data(0, kAnchorRole).toString()); });
    connect(contents_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showAnchor(item->data(0, kAnchorRole).toString()); });

    auto* searchPage = new QWidget(this);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->addWidget(new QLabel(QStringLiteral("查找内容："), searchPage));
    search_ = new QLineEdit(searchPage);
    search_->setObjectName(QStringLiteral("helpSearch"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(QStringLiteral("查找内容"));
    search_->setPlaceholderText(QStringLiteral("输入要查找的词"));
    searchLayout->addWidget(search_);
    results_ = new QListWidget(searchPage);
    results_->setObjectName(QStringLiteral("helpResults"));
    results_->setAccessibleName(QStringLiteral("搜索结果"));
    searchLayout->addWidget(results_, 1);
    // The manual is small: the sections are found as the words are typed.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
    // Enter repeats the search for unchanged text, which brings the view back to the first result
    // after scrolling away.
    connect(search_, &QLineEdit::returnPressed, this, [this] { search(search_->text()); });
    // Scrolling comes first, since markFirst() looks from the top of the visible page. Only the
    // first word of the field is marked.
    auto showResult = [this](QListWidgetItem* item) {
        showAnchor(item->data(kAnchorRole).toString());
        const QStringList words = search_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty())
            markFirst(words.first());
    };
    connect(results_, &QListWidget::itemClicked, this, showResult);
    connect(results_, &QListWidget::itemActivated, this, showResult);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(contents_, QStringLiteral("目录"));
    tabs->addTab(searchPage, QStringLiteral("搜索"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 820});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The folder of the page is set before loading, so that relative names can be looked up there.
    browser_->setSearchPaths({QFileInfo(page).absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(page));
    readSections(page);
    fillContents();
}

// Appends to sections_ without clearing it, so it is meant to run once per window. If the file
// cannot be opened, the tree stays empty and searches find nothing.
void HelpWindow::readSections(const QString& page)
{
    QFile f(page);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString html = QString::fromUtf8(f.readAll());
    // Each heading with an id starts a section that runs to the next one.
    static const QRegularExpression heading(
        QStringLiteral("<h([1-3])[^>]*\\bid=\"([^\"]+)\"[^>]*>(.*?)</h\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // All matches are gathered first because a section's end is the next match's start. Headings
    // of level 4 and below, or without a quoted id, match nothing and stay in the text of the
    // section before them.
    QList<QRegularExpressionMatch> found;
    for (auto it = heading.globalMatch(html); it.hasNext();)
        found << it.next();
    for (qsizetype i = 0; i < found.size(); ++i) {
        const auto& m = found[i];
        // With headings at 100 and 400 in a text of 900 characters, the sections are 100 .. 399
        // and 400 .. 899.
        const qsizetype end = i + 1 < found.size() ? found[i + 1].capturedStart() : html.size();
        Section s;
        s.level = m.captured(1).toInt();
        s.anchor = m.captured(2);
        // Parsing the title as HTML removes inner tags, and simplified() joins a title broken over
        // lines.
        s.title = QTextDocumentFragment::fromHtml(m.captured(3)).toPlainText().simplified();
        // The heading itself is included, so search words also match titles.
        s.text = QTextDocumentFragment::fromHtml(html.mid(m.capturedStart(), end - m.capturedStart())).toPlainText();
        sections_ << s;
    }
}

void HelpWindow::fillContents()
{
    contents_->clear();
    // Holds the latest item of each level, 1 to 3; entry 0 is unused. The heading pattern
    // guarantees that range.
    QTreeWidgetItem* parents[4] = {};
    for (const Section& s : sections_) {
        QTreeWidgetItem* parent = nullptr;
        // Takes the nearest higher level present, so a level 3 heading right under level 1 hangs
        // there; with none, the item goes to the top.
        for (int l = s.level - 1; l >= 1 && !parent; --l)
            parent = parents[l];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
        item->setText(0, s.title);
        item->setData(0, kAnchorRole, s.anchor);
        parents[s.level] = item;
        // Forgets deeper items of the previous branch. Without this, in the order 1, 2, 1, 3 the
        // last heading would hang under the level 2 item of the first branch.
        for (int l = s.level + 1; l <= 3; ++l)
            parents[l] = nullptr;
    }
    contents_->expandAll();
}

// An item without a stored anchor gives an empty string and leaves the page where it is.
void HelpWindow::showAnchor(const QString& anchor)
{
    if (!anchor.isEmpty())
        browser_->scrollToAnchor(anchor);
}

void HelpWindow::markFirst(const QString& word)
{
    // Find from the section's heading on: the top of the visible page.
    QTextCursor from = browser_->cursorForPosition(QPoint(0, 0));
    // Starts at the visible top so that the hit lies in the section just shown; if nothing
    // follows, the whole document is searched from its start. Selecting the hit highlights it.
    QTextCursor hit = browser_->document()->find(word, from);
    if (hit.isNull())
        hit = browser_->document()->find(word);
    if (!hit.isNull()) {
        browser_->setTextCursor(hit);
        browser_->ensureCursorVisible();
    }
}

// Lists the sections that contain every word, in any order, ignoring case and matching parts of
// words. Returns how many were found; blank text clears the list and returns 0.
int HelpWindow::search(const QString& text)
{
    results_->clear();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return 0;
    for (const Section& s : sections_) {
        bool all = true;
        for (const QString& w : words)
            all = all && s.text.contains(w, Qt::CaseInsensitive);
        if (!all)
            continue;
        auto* item = new QListWidgetItem(s.title, results_);
        item->setData(kAnchorRole, s.anchor);
    }
    if (results_->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("没有找到“%1”。").arg(text), results_);
        // Without flags the notice cannot be selected. The 0 is returned explicitly because
        // count() would include this row.
        none->setFlags(Qt::NoItemFlags);
        return 0;
    }
    // Setting the current row emits neither itemClicked nor itemActivated, so the first result is
    // shown and marked by the calls below.
    results_->setCurrentRow(0);
    showAnchor(results_->item(0)->data(kAnchorRole).toString());
    markFirst(words.first());
    return results_->count();
}

} // namespace vox::app
