// The developer UI host without a window: nothing may touch Dear ImGui before Initialize.
#include "engine/DearImGui.h"

#include <gtest/gtest.h>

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

}  // namespace
