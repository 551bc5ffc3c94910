#pragma once
// The developer interface's one main-menu bar. Tool windows never draw menus of their own: each
// registers once with a menu name, an item label and the address of its own open flag, and the
// bar shows one menu per distinct name with one checkable item per registration.
//
// The bar owns only its list of registrations; the open flags belong to the windows, which must
// outlive every Draw that can reach them. Nothing is cached between frames, and entries are
// never merged: a window registered twice shows two items toggling the same flag.
// Main thread only, inside a Dear ImGui frame.

#include <string>
#include <vector>

namespace Glimmerstack::packages::imguiMenuBar {

class MenuBar {
public:
    struct Entry {
        std::string menu;     // compared byte for byte: "Tools" and "tools" are two menus
        std::string label;    // item text, also its ImGui identifier inside the menu
        bool* open = nullptr; // not owned; null yields no item
    };

    std::vector<Entry> entries;  // in registration order

    void Clear();
    // Note the order: the menu name comes last.
    void AddWindow(const std::string& label, bool* open, const std::string& menu);
    // Once per UI frame. Menus appear in the order their names were first registered, items in
    // registration order; clicking an item inverts its flag.
    void Draw();

    // Distinct menu names in order of first appearance.
    std::vector<std::string> MenuNames() const;
};

}  // namespace Glimmerstack::packages::imguiMenuBar
