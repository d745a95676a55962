#include "app/dialogs/aboutdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/ids.h"

// The resources are compiled into the static library: referencing them here
// keeps the linker from dropping them from the program and the tests.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(voxmira);
        return true;
    }();
    (void)done;
}

namespace vox::app {

QIcon programIcon()
{
    initResources();
    // The desktop entry's icon, at every size it is drawn in.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/voxmira.png").arg(size), QSize(size, size));
    return icon;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(ids::dlg::About));
    setWindowTitle(QStringLiteral("关于 Voxmira"));

    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto* text = new QLabel(QStringLiteral("Voxmira 2.0"), this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setContentsMargins(0, 8, 0, 0);
    text->setObjectName(QString::number(ids::AboutText));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QString::number(ids::DialogOk));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(16);
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch(1);
    row->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(300, 80)));
}

} // namespace vox::app
