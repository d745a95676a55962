/*
 * Builds the dialog's controls in code and carries values between them and a ProcessMethodModel.
 * The constructor copies the parameters twice, into the working model and into the result, creates
 * the groups of radio buttons and finally checks the ones the model names. While the dialog is
 * open only the shape buttons write to the working model; model() reads the other groups and the
 * width edit on demand. accept() applies that reading to a copy of the result and stores it only
 * on success, so params() keeps returning the values passed in until then.
 */
#include "app/dialogs/processmethoddialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <vector>

#include "core/base/ids.h"
#include "core/volume/coherence.h"

using namespace vox::ids;

namespace {

// The decimal form of a control id becomes its object name, so findChild can look a control up by
// its number.
QString idName(int id) { return QString::number(id); }

// A small top view of a window: the grid of node positions with the ones the
// window takes filled, the centre node darker.
class WindowPicture : public QWidget {
public:
    // reach is the number of nodes shown on each side of the centre. Each cell is an offset pair
    // from the centre; a part outside -reach .. reach puts its square beyond the widget, where it
    // is not seen.
    WindowPicture(int id, int reach, std::vector<std::array<int, 2>> cells, QWidget* parent)
        : QWidget(parent), reach_(reach), cells_(std::move(cells))
    {
        setObjectName(idName(id));
        // The extra pixel holds the closing grid line: reach 3 gives 7 cells of 7 pixels plus 1,
        // so 50, and reach 1 gives 22.
        const int side = (2 * reach_ + 1) * kCell + 1;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int n = 2 * reach_ + 1;
        p.fillRect(rect(), Qt::white);
        for (const auto& c : cells_) {
            // Widget y grows downward, so the second offset is subtracted to put positive ones
            // above the centre. With reach 1, {0, 1} lands at x 7, y 0, the middle of the top row.
            const QRect r((c[0] + reach_) * kCell, (reach_ - c[1]) * kCell, kCell, kCell);
            p.fillRect(r, c[0] == 0 && c[1] == 0 ? QColor(0, 0, 128) : QColor(80, 140, 230));
        }
        // The grid is drawn after the squares, which would otherwise cover it. n cells need n + 1
        // lines each way.
        p.setPen(QColor(128, 128, 128));
        for (int i = 0; i <= n; ++i) {
            p.drawLine(i * kCell, 0, i * kCell, n * kCell);
            p.drawLine(0, i * kCell, n * kCell, i * kCell);
        }
    }

private:
    static constexpr int kCell = 7;
    int reach_;
    std::vector<std::array<int, 2>> cells_;
};

// The explicit group keeps rows of one box independent: radio buttons with a common parent are
// otherwise exclusive among themselves, so choosing a method would clear the order and the
// direction. The parent owns the button; the group only tracks it.
QRadioButton* radio(const char* text, int id, QWidget* parent, QButtonGroup* group)
{
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(idName(id));
    group->addButton(r);
    return r;
}

} // namespace

CProcessMethodDlg::CProcessMethodDlg(const vox::ProcessingParams& params, QWidget* parent)
    : QDialog(parent), model_(params), result_(params)
{
    setObjectName(idName(dlg::ProcessMethod));
    setWindowTitle(QStringLiteral("数据处理方法"));
    auto* box = new QVBoxLayout(this);

    // Edge detection.
    auto* edge = new QGroupBox(QStringLiteral("边缘检测"), this);
    auto* edgeGrid = new QGridLayout(edge);
    auto* methodGroup = new QButtonGroup(edge);
    // A button's position in its array is the number the model stores, so edgeMethod 1 means the
    // second button. The end of the constructor and model() both rely on this; reordering an array
    // changes what stored values mean.
    method_ = {radio("求导法", processdlg::EdgeDerivative, edge, methodGroup),
               radio("Sobel算子", processdlg::EdgeSobel, edge, methodGroup)};
    auto* orderGroup = new QButtonGroup(edge);
    order_ = {radio("一阶导", processdlg::OrderFirst, edge, orderGroup),
              radio("二阶导", processdlg::OrderSecond, edge, orderGroup)};
    auto* directionGroup = new QButtonGroup(edge);
    direction_ = {radio("x方向", processdlg::DirectionX, edge, directionGroup),
                  radio("y方向", processdlg::DirectionY, edge, directionGroup),
                  radio("xy方向", processdlg::DirectionXY, edge, directionGroup)};
    edgeGrid->addWidget(new QLabel(QStringLiteral("方法："), edge), 0, 0);
    edgeGrid->addWidget(method_[0], 0, 1);
    edgeGrid->addWidget(method_[1], 0, 2);
    edgeGrid->addWidget(new QLabel(QStringLiteral("阶数："), edge), 1, 0);
    edgeGrid->addWidget(order_[0], 1, 1);
    edgeGrid->addWidget(order_[1], 1, 2);
    edgeGrid->addWidget(new QLabel(QStringLiteral("方向："), edge), 2, 0);
    for (int d = 0; d < 3; ++d)
        edgeGrid->addWidget(direction_[std::size_t(d)], 2, 1 + d);
    box->addWidget(edge);

    // Coherence.
    auto* coherence = new QGroupBox(QStringLiteral("相干"), this);
    auto* coherenceBox = new QVBoxLayout(coherence);
    auto* algorithmRow = new QHBoxLayout;
    auto* algorithmGroup = new QButtonGroup(coherence);
    algorithm_ = {radio("互相关算法", processdlg::CrossCorrelation, coherence, algorithmGroup),
                  radio("相似算法", processdlg::Similarity, coherence, algorithmGroup),
                  radio("本体结构特征算法", processdlg::Eigenstructure, coherence, algorithmGroup)};
    for (QRadioButton* r : algorithm_)
        algorithmRow->addWidget(r);
    coherenceBox->addLayout(algorithmRow);
    auto* shapes = new QGridLayout;
    auto* shapeGroup = new QButtonGroup(coherence);
    for (int s = 0; s < 5; ++s) {
        const vox::CoherenceShape& w = vox::CoherenceWindow(s);
        // traces says how many of the leading offsets belong to this shape, so the copy stops
        // there.
        std::vector<std::array<int, 2>> cells(w.offsets.begin(), w.offsets.begin() + w.traces);
        shapes->addWidget(new WindowPicture(processdlg::ShapePicture[s], 3, std::move(cells), coherence), 0, s,
                          Qt::AlignHCenter);
        // The UTF-8 buffer is a temporary that lives until the end of this statement, long enough
        // because radio() converts it to a QString at once.
        shape_[std::size_t(s)] = radio(QString::number(s + 1).toUtf8().constData(), processdlg::Shape[s], coherence,
                                       shapeGroup);
        shapes->addWidget(shape_[std::size_t(s)], 1, s, Qt::AlignHCenter);
        // A switch of shape emits this signal twice, from the button going off and the one going
        // on, and only the latter acts. The handler uses width_, which is created further down;
        // that works because no shape is checked before the end of the constructor.
        connect(shape_[std::size_t(s)], &QRadioButton::toggled, this, [this, s](bool on) {
            // The edit shows the stored width of the shape now chosen (by
            // whatever means it was chosen).
            if (!on)
                return;
            model_.ChooseShape(s);
            width_->setText(QString::fromStdString(model_.widthText));
        });
    }
    coherenceBox->addLayout(shapes);
    auto* widthRow = new QHBoxLayout;
    auto* widthLabel = new QLabel(QStringLiteral("窗口宽度"), coherence);
    width_ = new QLineEdit(coherence);
    width_->setObjectName(idName(processdlg::Width));
    widthLabel->setBuddy(width_);
    widthRow->addWidget(widthLabel);
    widthRow->addWidget(width_, 1);
    coherenceBox->addLayout(widthRow);
    box->addWidget(coherence);

    // The two filters side by side.
    auto* filters = new QHBoxLayout;
    auto* slice = new QGroupBox(QStringLiteral("二维滤波"), this);
    auto* sliceGrid = new QGridLayout(slice);
    auto* sliceTypeGroup = new QButtonGroup(slice);
    sliceFilter_ = {radio("高通", processdlg::SliceFilter[0], slice, sliceTypeGroup),
                    radio("带通", processdlg::SliceFilter[1], slice, sliceTypeGroup),
                    radio("低通", processdlg::SliceFilter[2], slice, sliceTypeGroup)};
    for (int t = 0; t < 3; ++t)
        sliceGrid->addWidget(sliceFilter_[std::size_t(t)], 0, t);
    auto* sliceWindowGroup = new QButtonGroup(slice);
    sliceWindow_ = {radio("5点", processdlg::SliceWindow[0], slice, sliceWindowGroup),
                    radio("9点", processdlg::SliceWindow[1], slice, sliceWindowGroup)};
    // The cross is the centre and its four direct neighbours; the loops below add the corners,
    // giving 3 x 3 = 9 cells.
    const std::vector<std::array<int, 2>> cross{{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<std::array<int, 2>> block;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            block.push_back({a, b});
    sliceGrid->addWidget(new WindowPicture(processdlg::SliceWindowPicture[0], 1, cross, slice), 1, 0, Qt::AlignHCenter);
    sliceGrid->addWidget(new WindowPicture(processdlg::SliceWindowPicture[1], 1, block, slice), 1, 1, Qt::AlignHCenter);
    sliceGrid->addWidget(sliceWindow_[0], 2, 0, Qt::AlignHCenter);
    sliceGrid->addWidget(sliceWindow_[1], 2, 1, Qt::AlignHCenter);
    filters->addWidget(slice);

    auto* volume = new QGroupBox(QStringLiteral("三维滤波"), this);
    auto* volumeGrid = new QGridLayout(volume);
    auto* volumeTypeGroup = new QButtonGroup(volume);
    volumeFilter_ = {radio("高通", processdlg::VolumeFilter[0], volume, volumeTypeGroup),
                     radio("带通", processdlg::VolumeFilter[1], volume, volumeTypeGroup),
                     radio("低通", processdlg::VolumeFilter[2], volume, volumeTypeGroup)};
    auto* volumeWindowGroup = new QButtonGroup(volume);
    volumeWindow_ = {radio("7", processdlg::VolumeWindow[0], volume, volumeWindowGroup),
                     radio("19", processdlg::VolumeWindow[1], volume, volumeWindowGroup),
                     radio("27", processdlg::VolumeWindow[2], volume, volumeWindowGroup)};
    for (int t = 0; t < 3; ++t) {
        volumeGrid->addWidget(volumeFilter_[std::size_t(t)], 0, t);
        volumeGrid->addWidget(volumeWindow_[std::size_t(t)], 2, t);
    }
    volumeGrid->addWidget(new QLabel(QStringLiteral("窗口点数："), volume), 1, 0, 1, 3);
    filters->addWidget(volume);
    box->addLayout(filters);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(idName(DialogOk));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // This reaches the override, so the dialog closes only when the model accepts the entries.
    connect(buttons, &QDialogButtonBox::accepted, this, &CProcessMethodDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CProcessMethodDlg::reject);
    box->addWidget(buttons);

    // Every control from the parameters.
    method_[std::size_t(model_.edgeMethod)]->setChecked(true);
    order_[std::size_t(model_.derivativeOrder)]->setChecked(true);
    direction_[std::size_t(model_.direction)]->setChecked(true);
    algorithm_[std::size_t(model_.algorithm)]->setChecked(true);
    // Checking the button runs the toggled handler, which calls ChooseShape and fills the width
    // edit, so width_ must exist by now.
    shape_[std::size_t(model_.shape())]->setChecked(true);
    width_->setText(QString::fromStdString(model_.widthText));
    sliceFilter_[std::size_t(model_.sliceFilterRadio)]->setChecked(true);
    sliceWindow_[std::size_t(model_.sliceWindowRadio)]->setChecked(true);
    volumeFilter_[std::size_t(model_.volumeFilterRadio)]->setChecked(true);
    volumeWindow_[std::size_t(model_.volumeWindowRadio)]->setChecked(true);
}

// Starts from the working model because the shape is not read from its buttons here: the toggled
// handler has already recorded it there. The other choices and the width text are overwritten in
// the copy, and model_ itself stays unchanged.
vox::ProcessMethodModel CProcessMethodDlg::model() const
{
    vox::ProcessMethodModel m = model_;
    // Gives the position of the first checked button, or 0 when none is checked. It is generic
    // because the arrays differ in length.
    auto checked = [](const auto& radios) {
        for (std::size_t i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked())
                return int(i);
        return 0;
    };
    m.edgeMethod = checked(method_);
    m.derivativeOrder = checked(order_);
    m.direction = checked(direction_);
    m.algorithm = checked(algorithm_);
    m.sliceFilterRadio = checked(sliceFilter_);
    m.sliceWindowRadio = checked(sliceWindow_);
    m.volumeFilterRadio = checked(volumeFilter_);
    m.volumeWindowRadio = checked(volumeWindow_);
    m.widthText = width_->text().trimmed().toStdString();
    return m;
}

void CProcessMethodDlg::accept()
{
    // Apply works on a copy, so a refusal leaves result_ as it was. Starting from result_ also
    // carries along whatever Apply does not set.
    vox::ProcessingParams p = result_;
    if (!model().Apply(p)) {
        // On a refusal the dialog stays open with the width text selected, ready to be typed over.
        width_->setFocus();
        width_->selectAll();
        return;
    }
    // Stored before the base class ends the dialog, so params() is already current when exec()
    // returns.
    result_ = p;
    QDialog::accept();
}
