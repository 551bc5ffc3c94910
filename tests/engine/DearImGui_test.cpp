// The developer UI host without a window: nothing may touch Dear ImGui before Initialize.
#include "engine/DearImGui.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Glimmerstack::debug::DearImGui;

TEST(DearImGuiHost, UninitialisedHostClampsScaleAndCreatesNoContext) {
    DearImGui host;
    EXPECT_EQ(host.UiScale(), 1.4f);
    EXPECT_EQ(host.AppliedUiScale(), -1.0f);
    const std::vector<std::pair<float, float>> table = {{0.1f, 0.5f}, {10.0f, 3.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}};
    for (auto [requested, stored] : table) {
        host.SetUiScale(requested);
        EXPECT_EQ(host.UiScale(), stored) << requested;
    }
    host.ApplyUiScale();
    host.BeginFrame();
    host.Render();
    host.Shutdown();
    EXPECT_FALSE(host.Initialize(nullptr, "#version 450"));
    EXPECT_FALSE(host.WantsCaptureMouse());
    EXPECT_FALSE(host.WantsCaptureKeyboard());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(host.AppliedUiScale(), -1.0f);
    // Events with no host up go nowhere.
    Glimmerstack::debug::ForwardChar(nullptr, 'x');
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST(DearImGuiHost, FitWindowInsideShrinksThenMovesAsLittleAsNeeded) {
    using Glimmerstack::debug::FitWindowInside;
    struct Case {
        const char* name;
        ImVec2 pos, size, areaPos, areaSize;
        ImVec2 wantPos, wantSize;
    };
    const std::vector<Case> cases = {
        {"fits: unchanged", {20, 40}, {400, 300}, {0, 0}, {1920, 1080}, {20, 40}, {400, 300}},
        {"too tall: shrunk to the margins", {20, 40}, {1100, 720}, {0, 0}, {1280, 720}, {20, 40}, {1100, 680}},
        {"past the right edge: moved left", {990, 40}, {430, 720}, {0, 0}, {1280, 720}, {850, 40}, {430, 680}},
        {"both too big", {980, 40}, {900, 720}, {0, 0}, {960, 540}, {60, 40}, {900, 500}},
        {"area not at the origin", {0, 0}, {100, 100}, {50, 60}, {400, 300}, {50, 60}, {100, 100}},
        {"area smaller than the margins", {20, 40}, {300, 300}, {0, 0}, {30, 30}, {20, 29}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = FitWindowInside(c.pos, c.size, c.areaPos, c.areaSize);
        EXPECT_EQ(placed.pos.x, c.wantPos.x);
        EXPECT_EQ(placed.pos.y, c.wantPos.y);
        EXPECT_EQ(placed.size.x, c.wantSize.x);
        EXPECT_EQ(placed.size.y, c.wantSize.y);
    }
}

}  // namespace
