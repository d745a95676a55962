/*
 * Builds the two colour dialogs and the editor they share, in which a grid widget and a table
 * model work on one colour scale held by reference. A button press commits the cell still being
 * typed in, runs the model's operation and refills the grid, in that order. Saving and both OK
 * handlers go through the editor's ReadGrid first and stop when it returns a negative count. One
 * dialog edits a scale of its own that is filled through setEntries, the other the document's
 * scale, and the latter also stores the display mode, opacity and layer choice in the document.
 */
#include "app/dialogs/colordialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

#include "app/dialogs/colorgrid.h"
#include "app/dialogs/filedialogs.h"
#include "core/dialogs/colortable.h"
#include "core/model/toolbox.h"
#include "core/model/voxdoc.h"
#include "core/base/ids.h"

using namespace vox::app::colorctl;

namespace vox::app {

namespace {

// The core takes paths as std::string, so the name is converted to the bytes the platform's file
// functions expect.
std::string fileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The numeric id becomes the object name, so a button can be looked up by its control id. The text
// must be UTF-8, since some captions are Chinese.
QPushButton* makeButton(int id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    return b;
}

} // namespace

// ---------------------------------------------------------------- grid and its buttons

ColorTableEditor::ColorTableEditor(vox::ColorScale& scale, int gridId, SaveKind saveKind, QWidget* dialog)
    : QObject(dialog), model_(std::make_unique<vox::ColorTableModel>(scale)), saveKind_(saveKind)
{
    // The grid keeps working on the model, which the initializer list has already created at this
    // point.
    grid_ = new ColorGridWidget(*model_, dialog);
    grid_->setObjectName(QString::number(gridId));

    buttons_ = new QWidget(dialog);
    auto* column = new QVBoxLayout(buttons_);
    column->setContentsMargins(0, 0, 0, 0);
    struct Button {
        int id;
        const char* text;
        void (ColorTableEditor::*run)();
    };
    // The order of the rows here is the order of the buttons from top to bottom.
    const Button buttons[] = {
        {Add, "Add", &ColorTableEditor::OnAdd},           {Delete, "Delete", &ColorTableEditor::OnDelete},
        {EvenValues, "值平均", &ColorTableEditor::OnEvenValues}, {Load, "Load", &ColorTableEditor::OnLoad},
        {Save, "Save", &ColorTableEditor::OnSave},
    };
    for (const Button& b : buttons) {
        QPushButton* button = makeButton(b.id, b.text, buttons_);
        // Push buttons in a QDialog are auto-default; without this, Enter on a focused button here
        // would press it instead of the dialog's OK.
        button->setAutoDefault(false);
        // The member pointer is copied into the lambda because the table is a local that is gone
        // once the constructor returns.
        connect(button, &QPushButton::clicked, this, [this, run = b.run] { (this->*run)(); });
        column->addWidget(button);
    }
    // Buttons that a dialog appends later land below this stretch, at the bottom of the column.
    column->addStretch(1);

    openChooser_ = [dialog](const char* filter) { return getOpenFileName(dialog, filter, QString()); };
    saveChooser_ = [dialog](const char* filter) { return getSaveFileName(dialog, filter); };
}

// Defined here, where ColorTableModel is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ColorTableEditor::~ColorTableEditor() = default;

// The grid is refilled even when the model refuses the rows, so it shows what the model holds.
// Callers treat a negative result as a reason to stop.
int ColorTableEditor::ReadGrid()
{
    grid_->commitPendingEdit();
    const int n = model_->ReadGrid();
    grid_->refill();
    return n;
}

void ColorTableEditor::OnAdd()
{
    grid_->commitPendingEdit();
    // The focused row is asked for only after the pending edit is committed and before the refill.
    model_->Add(grid_->focusedRow());
    grid_->refill();
}

void ColorTableEditor::OnDelete()
{
    grid_->commitPendingEdit();
    model_->Delete(grid_->focusedRow());
    grid_->refill();
}

void ColorTableEditor::OnEvenValues()
{
    grid_->commitPendingEdit();
    model_->EvenValues();
    grid_->refill();
}

void ColorTableEditor::OnLoad()
{
    grid_->commitPendingEdit();
    const QString path = openChooser_(kLoadFilter);
    // Cancelling leaves the scale unloaded, but the cell edit committed above stays.
    if (path.isEmpty())
        return;
    model_->Load(fileSystemPath(path));
    grid_->refill();
}

// For AlwaysClr, "a.lvl" becomes "a.lvl.clr" and the flag is false. For ByFilter, the filter and
// not the typed extension decides the format: "scale" with index 0 gives "scale.lvl" and true,
// while "scale.clr" with index 0 keeps its name and still gives true. Only the last path component
// is searched for a dot, so a folder such as "v1.2" does not count as an extension.
std::pair<QString, bool> ColorTableEditor::saveTarget(SaveKind kind, const QString& chosen, int filterIndex)
{
    if (kind == SaveKind::AlwaysClr) {
        const std::string ext = vox::CToolBox::GetExtension(chosen.toStdString());
        return {ext == "clr" ? chosen : chosen + QStringLiteral(".clr"), false};
    }
    const bool lvl = filterIndex == 0;
    // A name typed without an extension gets the one of the format written.
    if (!QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return {chosen + (lvl ? QStringLiteral(".lvl") : QStringLiteral(".clr")), lvl};
    return {chosen, lvl};
}

void ColorTableEditor::OnSave()
{
    // The rows are read back before a file is asked for, so a refused grid never gets as far as
    // the save dialog.
    if (ReadGrid() < 0)
        return;
    const SaveChoice choice = saveChooser_(saveKind_ == SaveKind::AlwaysClr ? kSaveClrFilter : kSaveLvlFilter);
    if (choice.path.isEmpty())
        return;
    const auto [path, lvl] = saveTarget(saveKind_, choice.path, choice.filterIndex);
    model_->Save(fileSystemPath(path), lvl);
    grid_->refill();
}

} // namespace vox::app

// ---------------------------------------------------------------- colour manager

CColorManageDlg::CColorManageDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(vox::ids::dlg::ColorManage));
    setWindowTitle(QStringLiteral("颜色管理"));
    editor_ = new vox::app::ColorTableEditor(scale_, ManagerGrid, vox::app::ColorTableEditor::SaveKind::AlwaysClr, this);

    QWidget* column = editor_->buttonColumn();
    // The cast relies on the editor's constructor having given this column a QVBoxLayout; it must
    // change if that layout does.
    auto* buttons = static_cast<QVBoxLayout*>(column->layout());
    QPushButton* ok = vox::app::makeButton(Ok, "OK", column);
    QPushButton* cancel = vox::app::makeButton(Cancel, "Cancel", column);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &CColorManageDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CColorManageDlg::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(editor_->grid(), 1);
    layout->addWidget(column);
    editor_->grid()->setMinimumWidth(editor_->grid()->sizeHint().width());
    editor_->grid()->setMinimumHeight(editor_->grid()->sizeHint().height());
}

CColorManageDlg::~CColorManageDlg() = default;

void CColorManageDlg::setEntries(const vox::ColorScale& from)
{
    scale_.count = from.count;
    scale_.values = from.values;
    scale_.colors = from.colors;
    // The fields were changed without the model taking part, so it is filled again before the grid
    // is.
    editor_->model().Fill();
    editor_->grid()->refill();
}

void CColorManageDlg::OnOK()
{
    if (editor_->ReadGrid() >= 0)
        accept();
}

// ---------------------------------------------------------------- graphics control

CGraphControlDlg::CGraphControlDlg(vox::CVoxDoc& doc, QWidget* parent)
    : QDialog(parent), doc_(doc)
{
    setObjectName(QString::number(vox::ids::dlg::GraphControl));
    setWindowTitle(QStringLiteral("图形控制"));

    // Statistics of the grid.
    auto* statsGroup = new QGroupBox(QStringLiteral("数据统计信息"), this);
    // The text is made once, when the dialog is built; later edits to the scale do not update it.
    auto* stats = new QLabel(QString::fromStdString(vox::GraphControlStatistics(doc_)), statsGroup);
    stats->setObjectName(QString::number(Statistics));
    stats->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stats->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (new QVBoxLayout(statsGroup))->addWidget(stats);

    // Display mode and layers.
    auto* modeBox = new QWidget(this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QButtonGroup(this);
    const int radioIds[3] = {Isosurface, Voxel, VolumeRendering};
    const char* radioTexts[3] = {"等值面图", "体成像图", "体绘制"};
    // The index m is the display mode itself, and serves as button group id and position in
    // modeRadios_ too.
    for (int m = 0; m < 3; ++m) {
        auto* radio = new QRadioButton(QString::fromUtf8(radioTexts[m]), modeBox);
        radio->setObjectName(QString::number(radioIds[m]));
        modes->addButton(radio, m);
        modeLayout->addWidget(radio);
        modeRadios_[m] = radio;
    }
    // Checked before the signals are connected, so chooseMode does not run and the example stays
    // empty. It has to match the initial value of displayMode_, which is 1.
    modeRadios_[1]->setChecked(true);
    // The button's state decides, however it was chosen (mouse, keys, accessibility).
    for (int m = 0; m < 3; ++m)
        connect(modeRadios_[m], &QRadioButton::toggled, this, [this, m](bool on) {
            // A switch of mode toggles two radios, one off and one on; only the one going on
            // chooses.
            if (on)
                chooseMode(m);
        });
    auto* opacityRow = new QHBoxLayout;
    opacityRow->setContentsMargins(18, 0, 0, 0);
    opacityRow->addWidget(new QLabel(QStringLiteral("不透明度"), modeBox));
    opacity_ = new QSlider(Qt::Horizontal, modeBox);
    opacity_->setObjectName(QString::number(Opacity));
    opacity_->setAccessibleName(QStringLiteral("不透明度"));
    opacity_->setRange(1, 100);
    // Clamped to the slider's range and rounded to whole percent: 0.256 shows as 26, 0 as 1 and
    // 1.5 as 100.
    opacity_->setValue(int(std::lround(std::clamp(doc_.display.volumeOpacity, 0.01f, 1.0f) * 100)));
    opacity_->setEnabled(false);
    opacityRow->addWidget(opacity_, 1);
    modeLayout->addLayout(opacityRow);
    layersCheck_ = new QCheckBox(QStringLiteral("显示图层"), modeBox);
    layersCheck_->setObjectName(QString::number(ShowLayers));
    layersCheck_->setChecked(true);
    // Connected to clicked, not toggled, so the setChecked call inside the slot does not call it
    // again.
    connect(layersCheck_, &QCheckBox::clicked, this, &CGraphControlDlg::setLayersChecked);
    modeLayout->addSpacing(6);
    modeLayout->addWidget(layersCheck_);

    auto* left = new QVBoxLayout;
    left->addWidget(statsGroup);
    left->addWidget(modeBox);
    left->addStretch(1);

    // The colour scale.
    auto* scaleGroup = new QGroupBox(QStringLiteral("色标控制"), this);
    editor_ = new vox::app::ColorTableEditor(doc_.colorScale, GraphGrid,
                                             vox::app::ColorTableEditor::SaveKind::ByFilter, scaleGroup);
    auto* scaleLayout = new QHBoxLayout(scaleGroup);
    scaleLayout->addWidget(editor_->grid(), 1);
    scaleLayout->addWidget(editor_->buttonColumn());
    editor_->grid()->setMinimumWidth(editor_->grid()->sizeHint().width());
    editor_->grid()->setMinimumHeight(editor_->grid()->sizeHint().height());

    // Example of the chosen mode; empty until a mode is clicked.
    auto* exampleGroup = new QGroupBox(QStringLiteral("example"), this);
    example_ = new QLabel(exampleGroup);
    example_->setObjectName(QString::number(Example));
    example_->setFrameShape(QFrame::Panel);
    example_->setFrameShadow(QFrame::Sunken);
    example_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int frame = 2 * example_->frameWidth();
    // The frame is added on both sides so that the picture keeps its full area: with a frame 1
    // pixel wide the label is 337 by 238.
    example_->setFixedSize(kExampleWidth + frame, kExampleHeight + frame);
    (new QVBoxLayout(exampleGroup))->addWidget(example_);

    QPushButton* ok = vox::app::makeButton(Ok, "确  定", this);
    QPushButton* cancel = vox::app::makeButton(Cancel, "取  消", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CGraphControlDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CGraphControlDlg::reject);
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(ok);
    closing->addWidget(cancel);

    auto* right = new QVBoxLayout;
    right->addWidget(exampleGroup);
    right->addStretch(1);
    right->addLayout(closing);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(scaleGroup, 1);
    layout->addLayout(right);
}

CGraphControlDlg::~CGraphControlDlg() = default;

QString CGraphControlDlg::examplePicture(int mode)
{
    return mode == 0   ? QStringLiteral(":/examples/isosurface.png")
           : mode == 2 ? QStringLiteral(":/examples/volume.png")
                       : QStringLiteral(":/examples/voxel.png");
}

void CGraphControlDlg::chooseMode(int mode)
{
    // A value other than 0 or 2 falls back to voxels, so displayMode_ stays within 0 to 2.
    displayMode_ = mode == 0 || mode == 2 ? mode : 1;
    // When called from code, this toggles the radio and enters chooseMode once more with the same
    // mode; that inner call finds the radio already checked, so no further signal follows.
    modeRadios_[displayMode_]->setChecked(true);
    opacity_->setEnabled(displayMode_ == 2);
    example_->setPixmap(QPixmap(examplePicture(displayMode_)));
}

void CGraphControlDlg::setLayersChecked(bool on)
{
    layersCheck_->setChecked(on);
    doc_.display.layersStartChecked = on;
}

void CGraphControlDlg::OnOK()
{
    // A refused grid keeps the dialog open, with the mode and opacity in the document unchanged.
    if (editor_->ReadGrid() < 0)
        return;
    doc_.display.displayMode = displayMode_;
    // Outside volume rendering the stored opacity is left alone, so it is not replaced by the
    // slider's rounded value. A slider at 45 stores 0.45.
    if (displayMode_ == 2)
        doc_.display.volumeOpacity = float(opacity_->value()) / 100.0f;
    // The layers start as the box shows them, even when it was never clicked.
    doc_.display.layersStartChecked = layersCheck_->isChecked();
    accept();
}

