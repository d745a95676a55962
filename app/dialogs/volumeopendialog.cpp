/*
 * Asks for the reading options that fit the kind of file and turns the entries into OpenOptions.
 * The constructor creates only the controls the kind needs, and the pointers of the others stay
 * null, which OnOK() uses to tell what was asked. The dialog keeps a reference to the choices, so
 * the caller's object must outlive it.
 */
#include "app/dialogs/volumeopendialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/base/ui.h"

CVolumeOpenDlg::CVolumeOpenDlg(const vox::VolumeOpenChoices& choices, const QString& fileName, QWidget* parent)
    : QDialog(parent), choices_(choices)
{
    setWindowTitle(QStringLiteral("打开选项"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(fileName, this));
    auto* form = new QFormLayout;
    layout->addLayout(form);
    using Kind = vox::VolumeOpenChoices::Kind;
    // The first name added becomes the current one, so index 0 is chosen unless the user picks
    // another.
    if (choices.kind == Kind::Variable || choices.kind == Kind::Property) {
        names_ = new QComboBox(this);
        for (const std::string& n : choices.names)
            names_->addItem(QString::fromStdString(n));
        form->addRow(QString::fromUtf8(choices.NameLabel()), names_);
    }
    if (choices.kind == Kind::Segy) {
        iline_ = new QSpinBox(this);
        // The range has to come before the value: a new spin box stops at 99 and would cut 189
        // down to that. A SEG-Y trace header has 240 bytes, counted from 1.
        iline_->setRange(1, 240);
        iline_->setValue(189);
        xline_ = new QSpinBox(this);
        xline_->setRange(1, 240);
        xline_->setValue(193);
        coords_ = new QComboBox(this);
        coords_->addItem(QStringLiteral("测线号"));
        coords_->addItem(QStringLiteral("CDP坐标（测网规则且与坐标轴平行时）"));
        form->addRow(QStringLiteral("主测线号道头字节："), iline_);
        form->addRow(QStringLiteral("联络测线号道头字节："), xline_);
        form->addRow(QStringLiteral("X、Z坐标："), coords_);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    if (choices.kind == Kind::Segy) {
        // With the action role a click emits neither accepted nor rejected, so the dialog stays
        // open and the button needs its own connection.
        QPushButton* text = buttons->addButton(QStringLiteral("文字头..."), QDialogButtonBox::ActionRole);
        text->setObjectName(QStringLiteral("textHeader"));
        connect(text, &QPushButton::clicked, this, &CVolumeOpenDlg::OnTextHeader);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CVolumeOpenDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CVolumeOpenDlg::OnOK()
{
    // Controls that were not created are replaced by fixed values: -1 for the name, and the same
    // 189 and 193 the spin boxes start with. Entry 1 of the coordinate list, the CDP one, passes
    // true.
    const std::string bad = vox::VolumeOpenOptions(choices_, names_ ? names_->currentIndex() : -1,
                                                   iline_ ? iline_->value() : 189, xline_ ? xline_->value() : 193,
                                                   coords_ && coords_->currentIndex() == 1, options_);
    // An empty string means success; otherwise it is the message to show, and the dialog remains
    // open for another try.
    if (!bad.empty()) {
        vox::Ui::message(bad);
        return;
    }
    accept();
}

void CVolumeOpenDlg::OnTextHeader()
{
    // The dialog lives on the stack and owns its children, so everything is released once exec()
    // returns.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("SEG-Y文字头"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    // A fixed-width font and no wrapping keep the header's columns aligned.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(QString::fromUtf8(choices_.textHeader.c_str()));
    text->setMinimumSize(680, 520);
    layout->addWidget(text);
    auto* close = new QDialogButtonBox(&dialog);
    close->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(close);
    dialog.exec();
}
