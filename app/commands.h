#pragma once
// The main menu, the toolbar and the update rules of every command, as data.
// The frame builds its menu bar and toolbar from these tables; the rules say
// when a command is enabled and checked, given the view's state and a few
// flags of the document.
#include <span>

#include "core/model/viewstate.h"

namespace vox::app {

// One item of a pop-up menu. id 0 is a separator. The text holds the
// mnemonic ("&") and, after "\t", the shortcut shown beside the item.
struct MenuItem {
    int id;
    const char* text;
};

struct MenuDef {
    const char* title;
    std::span<const MenuItem> items;
};

// The pop-ups of the menu bar, left to right.
std::span<const MenuDef> mainMenu();

// Toolbar buttons in order; 0 is a separator between groups.
std::span<const int> toolbarButtons();

// Resource path of a toolbar button's 16 × 15 icon ("" when the id has none).
const char* toolbarIcon(int id);

// What the rules read besides the view's own state.
struct DocFlags {
    bool undoAvailable = false;          // one processing step can be undone
    int displayMode = 0;                 // 0 isosurfaces, 1 voxel volume, 2 direct volume rendering
    bool sliceSelected = false;          // slice mode: a slice is selected
    bool selectedSliceProcessed = false; // slice mode: the selected slice has a processed image
    bool coherenceShown = false;         // a coherence result is being shown
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

// The update rule of a command (menu, toolbar or a command button of the
// form). Commands without a rule of their own
// (framework commands such as exit or the bar toggles) are enabled here;
// whether their feature exists is the frame's business.
CommandState commandRule(int id, const ViewState& view, const DocFlags& doc);

} // namespace vox::app
