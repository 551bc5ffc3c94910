/*
 * Builds the main menu bar from the registration list. MenuNames collects the distinct menu names
 * in the order they first appear. Draw then opens one menu per name and adds each entry of that
 * name that has a flag, in registration order.
 */
#include "packages/imguiMenuBar/MenuBar.h"

#include <algorithm>

#include <imgui.h>

namespace Glimmerstack::packages::imguiMenuBar {

void MenuBar::Clear() { entries.clear(); }

void MenuBar::AddWindow(const std::string& label, bool* open, const std::string& menu) {
    entries.push_back(Entry{menu, label, open});
}

std::vector<std::string> MenuBar::MenuNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries)
        if (std::find(names.begin(), names.end(), entry.menu) == names.end()) names.push_back(entry.menu);
    return names;
}

void MenuBar::Draw() {
    if (!ImGui::BeginMainMenuBar()) return;
    for (const std::string& name : MenuNames()) {
        if (!ImGui::BeginMenu(name.c_str(), true)) continue;
        // A menu whose entries all lack a flag still opens, empty.
        for (const Entry& entry : entries)
            if (entry.menu == name && entry.open != nullptr) ImGui::MenuItem(entry.label.c_str(), nullptr, entry.open, true);
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

}  // namespace Glimmerstack::packages::imguiMenuBar
