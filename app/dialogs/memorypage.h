#pragma once
// "内存设置", a page of the "参数设置" sheet: the memory budget of the
// window's work on large volumes (the settings key "memory/budget"), in MB
// or GB, or the default (half of the available memory, shown). What it sets
// holds from the next open on: whether a file is first offered as a chunked
// store, what that conversion may use, and the pyramid level a store is
// shown at.
#include <QWidget>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vox::app {

class MemoryBudgetPage : public QWidget {
    Q_OBJECT
public:
    explicit MemoryBudgetPage(QWidget* parent);

    // The smallest budget taken, and the largest (the machine's memory).
    static constexpr std::uint64_t kMinimum = 64ull << 20;
    static std::uint64_t Maximum();

    // Checks the field; writes the setting (or removes it for the default).
    // Returns the refused edit (its message in *message), or nullptr.
    QLineEdit* readBack(std::string* message);

private:
    void showDefault(bool useDefault);

    QCheckBox* useDefault_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QComboBox* unit_ = nullptr; // "MB", "GB"
    QLabel* note_ = nullptr;
};

} // namespace vox::app
