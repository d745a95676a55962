/*
 * Lets the user pick a memory budget and keeps it as one text value in the application settings.
 * The constructor reads that text, falls back to the default when it is missing or does not parse,
 * and shows the result as an amount and a unit. readBack goes the other way: it turns the two
 * controls into bytes, checks them against the allowed range and writes them. The check box
 * decides whether the amount counts at all.
 */
#include "app/dialogs/memorypage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>
#include <unistd.h>

#include "app/settings.h"
#include "core/store/budget.h"

namespace vox::app {

namespace {

constexpr const char* kKey = "memory/budget";
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;

// A size for the field: in GB from 1 GB up, else in MB (two decimals at most).
void Split(std::uint64_t bytes, QString& amount, int& unit)
{
    // 1610612736 bytes give "1.5" and unit 1 (GB). One byte less than 1 GB stays in MB and rounds
    // to "1024". unit is also the index in the unit list.
    if (double(bytes) >= kGiB) {
        // Written in the C locale because readBack parses the field in the C locale.
        amount = QLocale::c().toString(std::round(double(bytes) / kGiB * 100) / 100, 'g', 12);
        unit = 1;
    } else {
        amount = QLocale::c().toString(std::round(double(bytes) / kMiB * 100) / 100, 'g', 12);
        unit = 0;
    }
}

QString Shown(std::uint64_t bytes)
{
    QString amount;
    int unit = 0;
    Split(bytes, amount, unit);
    return amount + (unit ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}

} // namespace

std::uint64_t MemoryBudgetPage::Maximum()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell; 1 TB then serves as the upper limit.
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : (1ull << 40);
}

MemoryBudgetPage::MemoryBudgetPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("memoryPage"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("内存预算：处理大于内存的数据体时程序可用的内存（转换为多尺度数据、"
                                            "读入多尺度数据的显示层和切割区域）。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    useDefault_ = new QCheckBox(QStringLiteral("使用默认值：可用内存的一半（%1）").arg(Shown(DefaultMemoryBudget())), this);
    useDefault_->setObjectName(QStringLiteral("memoryDefault"));
    layout->addWidget(useDefault_);

    auto* row = new QGridLayout;
    row->addWidget(new QLabel(QStringLiteral("内存预算："), this), 0, 0);
    amount_ = new QLineEdit(this);
    amount_->setObjectName(QStringLiteral("memoryAmount"));
    amount_->setAccessibleName(QStringLiteral("内存预算"));
    row->addWidget(amount_, 0, 1);
    unit_ = new QComboBox(this);
    unit_->setObjectName(QStringLiteral("memoryUnit"));
    unit_->setAccessibleName(QStringLiteral("单位"));
    unit_->addItems({QStringLiteral("MB"), QStringLiteral("GB")});
    row->addWidget(unit_, 0, 2);
    row->setColumnStretch(3, 1);
    layout->addLayout(row);

    note_ = new QLabel(QStringLiteral("范围 %1 至 %2（本机内存）。修改在下次打开数据时生效。")
                           .arg(Shown(kMinimum), Shown(Maximum())),
                       this);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    layout->addStretch(1);

    std::uint64_t set = 0;
    const QString text = OpenSettings()->value(QString::fromLatin1(kKey)).toString().trimmed();
    // A stored text that does not parse counts as no setting; it stays stored until readBack
    // replaces or removes it.
    const bool custom = !text.isEmpty() && ParseMemorySize(text.toStdString(), set);
    QString amount;
    int unit = 0;
    Split(custom ? set : DefaultMemoryBudget(), amount, unit);
    amount_->setText(amount);
    unit_->setCurrentIndex(unit);
    useDefault_->setChecked(!custom);
    // Called by hand: the signal is not connected yet, and unticking a box that is already
    // unticked would raise none.
    showDefault(!custom);
    connect(useDefault_, &QCheckBox::toggled, this, [this](bool on) { showDefault(on); });
}

// Ticking overwrites a typed amount with the default; unticking leaves the default in the field as
// a starting point.
void MemoryBudgetPage::showDefault(bool useDefault)
{
    amount_->setEnabled(!useDefault);
    unit_->setEnabled(!useDefault);
    if (useDefault) {
        QString amount;
        int unit = 0;
        Split(DefaultMemoryBudget(), amount, unit);
        amount_->setText(amount);
        unit_->setCurrentIndex(unit);
    }
}

QLineEdit* MemoryBudgetPage::readBack(std::string* message)
{
    const auto settings = OpenSettings();
    if (useDefault_->isChecked()) {
        // The default is kept as a missing key, so later starts compute it afresh.
        settings->remove(QString::fromLatin1(kKey));
        return nullptr;
    }
    bool ok = false;
    const double amount = QLocale::c().toDouble(amount_->text().trimmed(), &ok);
    const double bytes = amount * (unit_->currentIndex() == 1 ? kGiB : kMiB);
    // NaN would pass both range comparisons, hence the separate test for a finite amount.
    if (!ok || !std::isfinite(amount) || bytes < double(kMinimum) || bytes > double(Maximum())) {
        if (message)
            *message = QStringLiteral("内存预算应在 %1 和 %2 之间！").arg(Shown(kMinimum), Shown(Maximum())).toStdString();
        return amount_;
    }
    // Whole megabytes, as the batch tool's --memory-budget takes them.
    settings->setValue(QString::fromLatin1(kKey), QString::number(std::llround(bytes / kMiB)) + QLatin1Char('M'));
    return nullptr;
}

} // namespace vox::app
