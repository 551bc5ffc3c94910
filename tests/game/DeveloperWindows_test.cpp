// The developer windows the lobby window carries (the bindings editor, its devices window and
// the inspector) first open whole inside the lobby window, whatever its size.

#include "engine/Input.h"
#include "engine/input/System.h"
#include "game/DroneInput.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "packages/inspectorImGui/Inspector.h"
#include "support/ImGuiHeadless.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Glimmerstack::packages::inputEditorImGui::InputEditor;
using Glimmerstack::packages::inspectorImGui::Inspector;

// Builds one headless ImGui context at a given display size, with the game's input schema, the
// bindings editor, its devices window and the inspector all open. `ui` is the first field, so it
// is constructed before the constructor body makes any ImGui call.
struct Lobby {
    // `uiScale` as the game's developer interface scales its style and font.
    explicit Lobby(ImVec2 display, float uiScale = 1.0f) : ui(display) {
        // The scaling is done before any frame is drawn, so the first sizes and places the tests
        // check are computed at the scaled style and font.
        ImGui::GetStyle().ScaleAllSizes(uiScale);
        ImGui::GetIO().FontGlobalScale = uiScale;
        // The schema must be built before the selection is set, because the selection names a map
        // and action that the schema creates.
        Flitterwing::DroneInput::BuildSchema(system);
        editor.SetInitialSelection("Drone", "Throttle", 0);
        editor.editorOpen = true;
        editor.devicesOpen = true;
        inspector.open = true;
    }
    // Each frame draws the editor first and then the inspector. The editor gets the empty default
    // raw frame and no change callback.
    void Frame() {
        ui.Frame([&] {
            editor.Draw(system, frame, &input, {});
            inspector.DrawWindow();
        });
    }
    // The titles are read from the editor and the inspector themselves, so the checks follow
    // whatever names they give their windows.
    std::vector<std::string> Titles() const { return {editor.editorWindowTitle, editor.devicesWindowTitle, inspector.title}; }

    testsupport::ImGuiHeadless ui;
    Glimmerstack::modules::inputCore::System system;
    Glimmerstack::modules::inputCore::RawInputFrame frame;
    Glimmerstack::Input input;
    InputEditor editor;
    Inspector inspector;
};

// Runs `check` on every developer window of the lobby.
template <class Check>
void ForEachWindow(const Lobby& lobby, Check check) {
    for (const std::string& title : lobby.Titles()) {
        SCOPED_TRACE(title);
        const ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
        // ASSERT_NE only returns from this helper, so a missing window skips the windows listed
        // after it.
        ASSERT_NE(window, nullptr);
        check(*window);
    }
}

TEST(DeveloperWindows, EveryWindowFirstOpensWholeInsideTheLobbyWindow) {
    // Three 16:9 sizes, from small to large. One window must fit inside all of them.
    for (const ImVec2 display : {ImVec2(960.0f, 540.0f), ImVec2(1280.0f, 720.0f), ImVec2(1920.0f, 1080.0f)}) {
        SCOPED_TRACE(std::to_string(int(display.x)) + "x" + std::to_string(int(display.y)));
        Lobby lobby(display);
        // Two frames are drawn before reading positions, so that placement decided on the first
        // frame is in effect.
        lobby.Frame();
        lobby.Frame();
        ForEachWindow(lobby, [&](const ImGuiWindow& window) {
            EXPECT_GE(window.Pos.x, 0.0f);
            EXPECT_GE(window.Pos.y, 0.0f);
            EXPECT_LE(window.Pos.x + window.Size.x, display.x);
            EXPECT_LE(window.Pos.y + window.Size.y, display.y);
        });
    }
}

// The sizes are stored between frames by window name. 500 + 700 = 1200 is past the 960-wide
// display, so the test also shows that a stored place is not pulled back inside the display.
TEST(DeveloperWindows, AWindowWithAStoredPlaceKeepsIt) {
    Lobby lobby(ImVec2(960.0f, 540.0f));
    lobby.Frame();
    for (const std::string& title : lobby.Titles()) {
        ImGui::SetWindowPos(title.c_str(), ImVec2(500.0f, 300.0f));
        ImGui::SetWindowSize(title.c_str(), ImVec2(700.0f, 400.0f));
    }
    lobby.Frame();
    lobby.Frame();
    ForEachWindow(lobby, [](const ImGuiWindow& window) {
        EXPECT_EQ(window.Pos.x, 500.0f);
        EXPECT_EQ(window.Pos.y, 300.0f);
        EXPECT_EQ(window.Size.x, 700.0f);
        EXPECT_EQ(window.Size.y, 400.0f);
    });
}

// Returns the first window in creation order whose name contains `part`, or null if none does.
const ImGuiWindow* ChildNamed(const char* part) {
    for (const ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).find(part) != std::string::npos) return window;
    return nullptr;
}

// Every binding label of the Bindings column must be readable at the editor's first size, at
// the game's UI scale: nothing is drawn over it, and a label longer than the pane is wide can be
// scrolled to. The rows are drawn one by one in a window as wide as the editor's own pane (which
// scrolls sideways too), so each label's place is known.
TEST(DeveloperWindows, BindingLabelsAreWholeAtTheEditorsFirstSize) {
    using Glimmerstack::modules::inputCore::ActionType;
    using Glimmerstack::modules::inputCore::Binding;
    for (const ImVec2 display : {ImVec2(960.0f, 540.0f), ImVec2(1280.0f, 720.0f)}) {
        SCOPED_TRACE(std::to_string(int(display.x)) + "x" + std::to_string(int(display.y)));
        // 1.4 is the game's UI scale. The label widths checked below depend on it.
        Lobby lobby(display, 1.4f);
        lobby.Frame();
        lobby.Frame();
        const ImGuiWindow* pane = ChildNamed("bindings_top_child");
        ASSERT_NE(pane, nullptr);
        const float paneWidth = pane->Size.x;
        EXPECT_NE(pane->Flags & ImGuiWindowFlags_HorizontalScrollbar, 0);

        auto& registry = lobby.system.registry;
        // `root` indexes the action's bindings. `path` holds at most one child index and is empty
        // for a root row.
        struct Row {
            std::string map, action;
            int root;
            std::vector<int> path;
            const char* rowLabel;  // null for a root row
            ActionType kind;
        };
        const std::vector<Row> rows = {
            {"Drone", "Throttle", 0, {0}, "Negative", ActionType::Button},
            {"Drone", "Throttle", 0, {1}, "Positive", ActionType::Button},
            {"Drone", "Throttle", 1, {}, nullptr, ActionType::Axis1D},
            {"Drone", "Throttle", 2, {}, nullptr, ActionType::Axis1D},
            {"Drone", "PitchRoll", 1, {}, nullptr, ActionType::Axis2D},
            {"Game", "ResetDrone", 1, {}, nullptr, ActionType::Button},
            {"Game", "ResetDrone", 2, {}, nullptr, ActionType::Button},
        };
        std::vector<ImVec2> starts(rows.size());
        // Draws every row in a window at (0,0) with the pane's width. Each row's screen start is
        // recorded just before it is drawn, so label positions are known afterwards.
        testsupport::ImGuiHeadless::Body body = [&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(paneWidth, display.y));
            ImGui::Begin("pane", nullptr, ImGuiWindowFlags_HorizontalScrollbar);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Row& r = rows[i];
                auto& action = *registry.FindAction(r.map, r.action);
                const InputEditor::RebindableActionInfo info{r.map, r.action, action.display, action.type};
                Binding& root = action.bindings[std::size_t(r.root)];
                Binding& node = r.path.empty() ? root : root.children[std::size_t(r.path[0])];
                starts[i] = ImGui::GetCursorScreenPos();
                if (r.kind == ActionType::Button)
                    lobby.editor.DrawButtonNodeRow(lobby.system, action, info, r.root, node, r.path, r.rowLabel,
                                                   r.path.empty());
                else
                    lobby.editor.DrawAxisNodeRow(lobby.system, action, info, r.root, node, r.path, r.rowLabel, r.kind,
                                                 true, true, 0.0f);
            }
            ImGui::End();
        };
        // Two frames are drawn so that the clip rect and the horizontal scroll range reflect the
        // drawn rows.
        lobby.ui.Frames(2, body);
        const ImGuiWindow* window = ImGui::FindWindowByName("pane");
        const float visibleRight = window->InnerClipRect.Max.x;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            const Binding& root = registry.FindAction(r.map, r.action)->bindings[std::size_t(r.root)];
            const Binding& node = r.path.empty() ? root : root.children[std::size_t(r.path[0])];
            // Rebuilds the label as drawn. For example, root 1 without a row label gives "1: "
            // followed by the binding's text.
            const std::string text = (r.rowLabel ? std::string(r.rowLabel) : std::to_string(r.root)) + ": " +
                                     InputEditor::BindingToStringOrEmpty(node);
            SCOPED_TRACE(text);
            float textWidth = 0.0f;
            // CalcTextSize is called inside a frame, at the same scaled font as the rows.
            lobby.ui.Frame([&] { textWidth = ImGui::CalcTextSize(text.c_str()).x; });
            const float end = starts[i].x + textWidth;
            // A label may pass the visible edge only by as much as the pane can scroll.
            EXPECT_LE(end, visibleRight + window->ScrollMax.x);
            // Along the visible part of the label, the mouse finds its row and nothing else.
            const float y = starts[i].y + ImGui::GetFontSize() * 0.5f + 2.0f;
            // The scan stops 1 pixel inside the visible edge. For example, a label ending at 700
            // with the edge at 600 is scanned only up to 599.
            const float scanEnd = std::min(end, visibleRight - 1.0f);
            const auto hits = lobby.ui.Scan(ImVec2(starts[i].x + 1.0f, y), ImVec2(scanEnd, y), body);
            ASSERT_FALSE(hits.empty());
            // Exactly one item answers along the label. The hover check at the scan's end must
            // find that same item.
            EXPECT_EQ(hits.size(), 1u);
            EXPECT_EQ(lobby.ui.HoveredAt(ImVec2(scanEnd - 1.0f, y), body), hits[0].id);
        }
    }
}

}  // namespace
