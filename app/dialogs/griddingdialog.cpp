/*
 * Builds and runs two gridding dialogs: a main one for the columns, bounds, spacings, line counts
 * and method, and a small one for three whole numbers. The main dialog keeps its values in model_:
 * a user's input goes to the model first, and showModel then writes the model back into the
 * controls. OnInitDialog has to run after construction, because it opens the model and fills the
 * controls. OnOK checks the texts, runs the gridding and keeps the result in outcome_. The code
 * the main dialog ends with tells the caller which command closed it.
 */
#include "app/dialogs/griddingdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "app/dialogs/filedialogs.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

using namespace vox::gridding_ids;
namespace texts = vox::gridding_texts;

namespace {

// Controls are named by their decimal id, so a control can be found again with findChild and the
// same number.
QString idName(int id) { return QString::number(id); }

QString utf8(const char* text) { return QString::fromUtf8(text); }

// Spacings show 15 significant digits.
QString doubleText(double v) { return QString::asprintf("%.15g", v); }
QString intText(int v) { return QString::number(v); }

// Bounds are floats like the points' coordinates: they show the shortest
// text that reads back as the same float (589.9, not 589.900024414063), and a
// typed bound is taken at that precision too, so that a point lying on a
// bound typed as the file writes it stays inside.
QString boundText(float f)
{
    // Infinity and NaN have no shortest decimal form to look for, so they take the ordinary route.
    if (!std::isfinite(f))
        return doubleText(f);
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
    // Fixed notation grows long for very large or very small bounds: 1e30 would need 31 digits.
    // Past 20 characters the text switches to nine significant digits, which still suffice to read
    // back the same float.
    if (ec != std::errc() || end - buf > 20)
        return QString::asprintf("%.9g", double(f));
    return QString::fromLatin1(buf, int(end - buf));
}

// Leaves v as it was when the text is no number, so a caller can keep its former value. Blanks at
// the ends are ignored; empty text and a decimal comma as in "1,5" are refused.
bool parseDouble(const QString& text, double& v)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok); // "C" locale whatever the user's
    if (ok)
        v = d;
    return ok;
}

// Takes whole decimal numbers within the range of int. "12" is taken, while "12.0", empty text and
// an overflowing number are refused and leave v unchanged.
bool parseInt(const QString& text, int& v)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok)
        v = n;
    return ok;
}

// Writes a value into an edit unless the user is typing in it; unchanged
// texts are left alone so that the cursor stays where it is.
void showIn(QLineEdit* edit, const QString& text, const QLineEdit* typing)
{
    if (edit != typing && edit->text() != text) {
        // Blocking keeps setText from announcing a change that came from the program. Cursor
        // position 0 makes a text wider than its edit show its leading digits.
        const QSignalBlocker block(edit);
        edit->setText(text);
        edit->setCursorPosition(0);
    }
}

// Points the user to the refused text; as it is all selected, the next key typed replaces it.
void selectEdit(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
}

QPushButton* makeButton(int id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(utf8(text), parent);
    b->setObjectName(idName(id));
    // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter would then
    // press whichever had the focus. With this off, Enter goes to the button marked by setDefault.
    b->setAutoDefault(false);
    return b;
}

int runModal(QDialog& dialog) { return dialog.exec(); }

} // namespace

// ---------------------------------------------------------------- dialog 148

CBlockSetDlg::CBlockSetDlg(vox::GriddingSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings)
{
    setObjectName(idName(IDD_BLOCK_SET));
    setWindowTitle(utf8(texts::kBlockCaption));

    // The model only supplies the starting values here. The settings are written in OnOK, so
    // cancelling leaves them as they were.
    const vox::BlockSetModel model(settings_);
    const int values[3] = {model.x, model.y, model.z};
    const int ids[3] = {IDC_BLOCK_X, IDC_BLOCK_Y, IDC_BLOCK_Z};
    auto* grid = new QGridLayout;
    for (int a = 0; a < 3; ++a) {
        auto* label = new QLabel(utf8(texts::kBlockLabels[a]), this);
        auto* edit = new QLineEdit(intText(values[a]), this);
        edit->setObjectName(idName(ids[a]));
        edit->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000000")));
        label->setBuddy(edit);
        grid->addWidget(label, a, 0);
        grid->addWidget(edit, a, 1);
        edits_[std::size_t(a)] = edit;
    }

    QPushButton* ok = makeButton(IDOK_WRITE_GRID, texts::kBlockOk, this);
    QPushButton* cancel = makeButton(IDCANCEL, texts::kBlockCancel, this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CBlockSetDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CBlockSetDlg::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);
}

void CBlockSetDlg::OnOK()
{
    // Parsing goes into a fresh local model, and Store runs after all three texts have been read.
    // If the second text is bad, the first number is dropped with the local model, so the settings
    // are never half updated.
    vox::BlockSetModel model(settings_);
    int* fields[3] = {&model.x, &model.y, &model.z};
    for (int a = 0; a < 3; ++a) {
        if (!parseInt(edits_[std::size_t(a)]->text(), *fields[a])) {
            selectEdit(edits_[std::size_t(a)]);
            return;
        }
    }
    model.Store(settings_);
    accept();
}

// ---------------------------------------------------------------- dialog 130

CDataOrganizeDlg::CDataOrganizeDlg(vox::CVoxDoc& doc, vox::PointFileInfo file, vox::ViewState* view, QWidget* parent)
    : QDialog(parent), model_(doc, doc.gridding, std::move(file)), view_(view)
{
    setObjectName(idName(IDD_DATA_ORGANIZE));
    setWindowTitle(utf8(texts::kCaption));
    // The two steps that open another window go through these members: OnSetParameters calls the
    // first and OnOK the second. The chooser passes on the path alone, and an empty path means the
    // user cancelled.
    blockSetRunner_ = [](CBlockSetDlg& dialog) { return runModal(dialog); };
    pathChooser_ = [this](const QString& proposed) {
        return vox::app::getSaveFileName(this, vox::kGridFileFilter, proposed).path;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(buildColumnGroup());
    top->addWidget(buildStatisticsGroup(), 1);

    QPushButton* ok = makeButton(IDOK_WRITE_GRID, texts::kWriteGrid, this);
    QPushButton* points = makeButton(ID_SHOW_POINTS, texts::kShowPoints, this);
    QPushButton* cancel = makeButton(IDCANCEL, texts::kCancel, this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDataOrganizeDlg::OnOK);
    connect(points, &QPushButton::clicked, this, &CDataOrganizeDlg::OnShowPoints);
    connect(cancel, &QPushButton::clicked, this, &CDataOrganizeDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {ok, points, cancel}) {
        b->setMinimumWidth(b->sizeHint().width() + 16);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buildGridGroup());
    layout->addWidget(buildMethodGroup());
    layout->addLayout(buttons);
    // Ties the dialog to its layout's size hint: the user cannot resize it, and it adapts when the
    // contents need a different size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CDataOrganizeDlg::~CDataOrganizeDlg() = default;

QWidget* CDataOrganizeDlg::buildColumnGroup()
{
    auto* group = new QGroupBox(utf8(texts::kColumnGroup), this);
    auto* grid = new QGridLayout(group);
    const int listIds[4] = {IDC_COLUMN_X, IDC_COLUMN_Y, IDC_COLUMN_Z, IDC_COLUMN_VALUE};
    const int logIds[4] = {IDC_LOG_X, IDC_LOG_Y, IDC_LOG_Z, IDC_LOG_VALUE};
    QStringList entries;
    // The four lists get the same entries in the same order, so an index means the same entry in
    // each of them.
    for (const std::string& e : model_.ColumnEntries())
        entries << QString::fromStdString(e);
    for (int q = 0; q < 4; ++q) {
        auto* label = new QLabel(utf8(texts::kQuantityLabels[q]), group);
        auto* list = new QComboBox(group);
        list->setObjectName(idName(listIds[q]));
        list->addItems(entries);
        list->setMinimumContentsLength(10);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        label->setBuddy(list);
        auto* log = new QCheckBox(utf8(texts::kLogLabel), group);
        log->setObjectName(idName(logIds[q]));
        // activated comes from the user's choice and not from setCurrentIndex, so showModel cannot
        // set off this handler again. A negative result from the model leaves the controls
        // untouched.
        connect(list, &QComboBox::activated, this, [this, q](int index) {
            if (model_.OnColumnChanged(q, index) >= 0)
                showModel();
        });
        // clicked, unlike toggled, is not emitted by setChecked, so refreshing the box from the
        // model does not come back here.
        connect(log, &QCheckBox::clicked, this, [this, q](bool on) {
            model_.OnLogClicked(q, on);
            showModel();
        });
        grid->addWidget(label, q, 0);
        grid->addWidget(list, q, 1);
        grid->addWidget(log, q, 2);
        columns_[std::size_t(q)] = list;
        logs_[std::size_t(q)] = log;
    }
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* CDataOrganizeDlg::buildStatisticsGroup()
{
    auto* group = new QGroupBox(utf8(texts::kStatisticsGroup), this);
    statistics_ = new QLabel(group);
    statistics_->setObjectName(idName(IDC_STATISTICS));
    statistics_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statistics_->setTextFormat(Qt::PlainText);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for five lines of the widest figures.
    const QFontMetrics fm(statistics_->font());
    statistics_->setMinimumSize(fm.horizontalAdvance(QStringLiteral("x的值范围：-000000.000--000000.000 (点数：0000)")),
                                5 * fm.lineSpacing());
    auto* box = new QVBoxLayout(group);
    box->addWidget(statistics_, 1);
    return group;
}

QWidget* CDataOrganizeDlg::buildGridGroup()
{
    auto* group = new QGroupBox(utf8(texts::kGridGroup), this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    for (int c = 0; c < 4; ++c) {
        auto* head = new QLabel(utf8(texts::kGridColumns[c]), group);
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, 0, c + 1);
        grid->setColumnStretch(c + 1, 1);
    }
    const int minIds[3] = {IDC_X_MIN, IDC_Y_MIN, IDC_Z_MIN};
    const int maxIds[3] = {IDC_X_MAX, IDC_Y_MAX, IDC_Z_MAX};
    const int spacingIds[3] = {IDC_X_SPACING, IDC_Y_SPACING, IDC_Z_SPACING};
    const int lineIds[3] = {IDC_X_LINES, IDC_Y_LINES, IDC_Z_LINES};
    const int width = QFontMetrics(font()).horizontalAdvance(QStringLiteral("-0000000.00000")) + 8;
    for (int a = 0; a < 3; ++a) {
        grid->addWidget(new QLabel(utf8(texts::kQuantityLabels[a]), group), a + 1, 0);
        // Holds the addresses of the member slots, so that one inner loop can create the edits of
        // four separate arrays. For a = 1 and c = 2 the new edit goes into spacings_[1] and into
        // grid row 2, column 3, as row 0 and column 0 hold the headings.
        QLineEdit** row[4] = {&mins_[std::size_t(a)], &maxs_[std::size_t(a)], &spacings_[std::size_t(a)],
                              &lineEdits_[std::size_t(a)]};
        const int ids[4] = {minIds[a], maxIds[a], spacingIds[a], lineIds[a]};
        for (int c = 0; c < 4; ++c) {
            auto* edit = new QLineEdit(group);
            edit->setObjectName(idName(ids[c]));
            edit->setMinimumWidth(width);
            // Only what the user types reaches the model; values the model
            // writes back do not come round again.
            connect(edit, &QLineEdit::textEdited, this, [this, edit] { edited(edit); });
            // Emitted when Enter is pressed or the edit loses the focus, which is when its own
            // text may be rewritten; while typing goes on, edited leaves it alone.
            connect(edit, &QLineEdit::editingFinished, this, &CDataOrganizeDlg::leftEdit);
            grid->addWidget(edit, a + 1, c + 1);
            *row[c] = edit;
        }
    }
    return group;
}

QWidget* CDataOrganizeDlg::buildMethodGroup()
{
    auto* group = new QGroupBox(utf8(texts::kMethodGroup), this);
    method_ = new QComboBox(group);
    method_->setObjectName(idName(IDC_METHOD));
    // The items follow the order of kMethodNames, so the list index serves directly as the method
    // number that OnMethodChanged receives and showModel selects.
    for (const char* name : vox::kMethodNames)
        method_->addItem(utf8(name));
    method_->setMinimumContentsLength(12);
    method_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(method_, &QComboBox::activated, this, [this](int index) {
        model_.OnMethodChanged(index);
        showModel();
    });
    setParameters_ = makeButton(IDC_SET_PARAMETERS, texts::kSetParameters, group);
    connect(setParameters_, &QPushButton::clicked, this, &CDataOrganizeDlg::OnSetParameters);
    description_ = new QLabel(group);
    description_->setObjectName(idName(IDC_METHOD_DESCRIPTION));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps room for two lines, so that a change between one-line and two-line descriptions does
    // not shift the layout.
    description_->setMinimumHeight(2 * QFontMetrics(description_->font()).lineSpacing());

    auto* row = new QHBoxLayout;
    row->addWidget(method_, 1);
    row->addWidget(setParameters_);
    auto* box = new QVBoxLayout(group);
    box->addLayout(row);
    box->addWidget(description_);
    return group;
}

// Opens the model and then shows it for the first time; until then the edits are empty. Returns -1
// when the model cannot be opened, leaving the controls unfilled, and 1 otherwise.
int CDataOrganizeDlg::OnInitDialog()
{
    if (model_.Open() < 0)
        return -1;
    showModel();
    return 1;
}

// Copies the whole model into the controls, since one input can change several values. The edit
// passed as typing is skipped: rewriting it at each key would turn a half-typed "1.0" into "1"
// before the user could go on to "1.05".
void CDataOrganizeDlg::showModel(const QLineEdit* typing)
{
    for (int q = 0; q < 4; ++q) {
        // Setting a list or box from the model is no user input, so its change signals are held
        // back until the end of this pass.
        const QSignalBlocker blockList(columns_[std::size_t(q)]);
        const QSignalBlocker blockLog(logs_[std::size_t(q)]);
        columns_[std::size_t(q)]->setCurrentIndex(model_.column[std::size_t(q)]);
        logs_[std::size_t(q)]->setChecked(model_.logOption[std::size_t(q)]);
    }
    statistics_->setText(QString::fromStdString(model_.statistics));
    for (std::size_t a = 0; a < 3; ++a) {
        showIn(mins_[a], boundText(model_.boundMin[a]), typing);
        showIn(maxs_[a], boundText(model_.boundMax[a]), typing);
        showIn(spacings_[a], doubleText(model_.spacing[a]), typing);
        showIn(lineEdits_[a], intText(model_.lineEdit[a]), typing);
    }
    {
        const QSignalBlocker block(method_);
        method_->setCurrentIndex(model_.method);
    }
    description_->setText(QString::fromStdString(model_.description));
    setParameters_->setEnabled(model_.setParamsEnabled);
}

// Finds which edit was typed in by comparing pointers axis by axis, then passes its value to the
// model. Typing 5 into spacings_[1] fails the tests for a = 0, matches at a = 1, calls
// OnSpacingChanged(1, 5.0) and refreshes the other controls.
void CDataOrganizeDlg::edited(QLineEdit* edit)
{
    const QString text = edit->text();
    for (int a = 0; a < 3; ++a) {
        const std::size_t i = std::size_t(a);
        double v = 0;
        int n = 0;
        if (edit == mins_[i] || edit == maxs_[i]) {
            // A bound is stored directly, without a model handler as for spacings and line counts.
            // Text that is no number leaves the former bound in place.
            if (parseDouble(text, v))
                (edit == mins_[i] ? model_.boundMin[i] : model_.boundMax[i]) = static_cast<float>(v);
        } else if (edit == spacings_[i]) {
            // Text that is no number (yet) is not taken.
            if (!parseDouble(text, v))
                return;
            model_.OnSpacingChanged(a, v);
        } else if (edit == lineEdits_[i]) {
            if (!parseInt(text, n))
                return;
            model_.OnLineCountChanged(a, n);
        } else {
            // Not an edit of this axis; skipping the refresh below lets the search go on with the
            // next one.
            continue;
        }
        showModel(edit);
        return;
    }
}

void CDataOrganizeDlg::leftEdit()
{
    // The edit now shows what the model made of it (a typed spacing that does
    // not divide the range becomes the one the line count implies).
    showModel();
}

// Checks the texts without storing them: v and n are thrown away. Each axis is tested in the order
// minimum, maximum, spacing, line count, and the first text refused gets the focus.
bool CDataOrganizeDlg::readEdits()
{
    // What the user typed went to the model as it was typed; a text that is
    // no number stops the command here.
    for (std::size_t a = 0; a < 3; ++a) {
        for (QLineEdit* edit : {mins_[a], maxs_[a], spacings_[a]}) {
            double v = 0;
            if (!parseDouble(edit->text(), v)) {
                selectEdit(edit);
                return false;
            }
        }
        int n = 0;
        if (!parseInt(lineEdits_[a]->text(), n)) {
            selectEdit(lineEdits_[a]);
            return false;
        }
    }
    return true;
}

void CDataOrganizeDlg::OnOK()
{
    if (!readEdits())
        return;
    // The first run is given no path, so the target is chosen by RunGridding; the path it reports
    // in outcome_ becomes the proposal if that place cannot be written.
    outcome_ = vox::RunGridding(model_);
    // The points' folder takes no file: ask where, proposing the same name.
    while (outcome_.status == vox::GriddingStatus::CannotWrite) {
        const QString chosen = pathChooser_(QFile::decodeName(QByteArray::fromStdString(outcome_.path)));
        // Cancelling the chooser leaves the status at CannotWrite, so the code below keeps this
        // dialog open instead of ending it.
        if (chosen.isEmpty())
            break;
        // Runs the gridding again with the chosen path. If that cannot be written either, the loop
        // asks once more and proposes the path just tried. decodeName and encodeName convert
        // between Qt's text and the file system's bytes.
        outcome_ = vox::RunGridding(model_, QFile::encodeName(chosen).toStdString());
    }
    // The dialog stays open for what can be put right in it; a writer that
    // failed has said why.
    if (outcome_.status == vox::GriddingStatus::Written || outcome_.status == vox::GriddingStatus::Failed) {
        // The grid command proposes the file just written.
        if (outcome_.written())
            model_.doc.gridPath = outcome_.path;
        // A failed write ends with this code too, so outcome_ is what tells the two results apart.
        done(kGridWritten);
        return;
    }
    // Other results come back here; the controls are refreshed in case the run changed the model.
    showModel();
}

void CDataOrganizeDlg::OnShowPoints()
{
    // Takes the place of the view state when the dialog was created without one; whatever is put
    // into it is dropped on return. The edits are not checked for this command, so the points are
    // shown from the values the model last took.
    vox::ViewState detached;
    vox::ShowRawPoints(model_, view_ ? *view_ : detached);
    done(kPointsShown);
}

void CDataOrganizeDlg::OnSetParameters()
{
    // Asks the model again rather than relying on the button being disabled, as this method can
    // also be called directly.
    if (!model_.CanSetParameters())
        return;
    // The dialog is given the settings of this dialog's model, not those of a separate copy made
    // here. Its result code is not needed, because its own OnOK stores the numbers.
    CBlockSetDlg dialog(model_.settings, this);
    blockSetRunner_(dialog);
}

// QDialog also calls this for Escape and for closing the window, so the model is told of the
// cancellation in those cases too. Ending through done gives the caller kCancelled as the result.
void CDataOrganizeDlg::reject()
{
    vox::CancelGridding(model_);
    done(kCancelled);
}
