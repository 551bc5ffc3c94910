// The editor window: row edits, the splitter arithmetic and what the window draws.

#include "packages/inputEditorImGui/InputEditor.h"

#include "EditorTestSupport.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Scale.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

namespace {

using namespace editortest;
using editor::InputEditor;
using Edit = InputEditor::NodeEdit;
using ::testing::HasSubstr;
using ::testing::Not;

struct RowFixture : ::testing::Test {
    HeadlessImGui ui;
    System system = MakeEditorSystem();
    InputEditor ed;
    RawInputFrame frame;
    int callbacks = 0;

    void Draw() {
        ui.Frame([&] { ed.Draw(system, frame, nullptr, [&] { ++callbacks; }); });
    }
    // The bindings column and the processors column of the selected action, as drawn text.
    std::string Columns() {
        return ui.Logged([&] {
            ActionDesc& action = Act(ed.selectedMap.c_str(), ed.selectedAction.c_str());
            const InputEditor::RebindableActionInfo info{ed.selectedMap, ed.selectedAction, action.display, action.type};
            ed.DrawBindingsColumnTop(system, action, info);
            ed.DrawBindingsColumnBottom(action);
            ed.DrawSelectedActionProcessorsUi(system);
        });
    }
    ActionDesc& Act(const char* map, const char* action) { return ActionOf(system, map, action); }
};

TEST_F(RowFixture, AddInputSlotAppendsTheEmptySlotAndSelectsIt) {
    ed.SetInitialSelection("Drone", "Look", 0);
    Draw();
    ActionDesc& look = Act("Drone", "Look");
    ed.AddInputSlot(system, look);
    ASSERT_EQ(look.bindings.size(), 1u);
    EXPECT_EQ(look.bindings[0].type, BindingType::JoystickAxis2D);
    EXPECT_EQ(ed.selectedRootIndex, 0);
    EXPECT_TRUE(ed.selectedChildPath.empty());
    EXPECT_TRUE(ed.bindingsChanged);
    EXPECT_EQ(FindInputGroup(look, "default")->bindings.size(), 1u);
}

TEST_F(RowFixture, ToggleResetShapeAndChildRemove) {
    ed.SetInitialSelection("Drone", "Arm", 0);
    Draw();
    ActionDesc& arm = Act("Drone", "Arm");
    arm.bindings[0] = KeyOf("Arm", 66);
    arm.bindings[0].processors.push_back(std::make_shared<ScaleProcessor>());
    ASSERT_TRUE(ed.EditNode(system, arm, 0, {}, Edit::ResetToggleShape, ActionType::Toggle));
    ASSERT_EQ(arm.bindings[0].type, BindingType::CompositeKeyAxis1D);
    ASSERT_EQ(arm.bindings[0].children.size(), 2u);
    EXPECT_TRUE(arm.bindings[0].processors.empty());
    EXPECT_TRUE(IsBindingEmpty(arm.bindings[0].children[0]));

    // Remove on a child never shortens the parent: the child becomes an enabled empty key.
    Binding& set = arm.bindings[0].children[0];
    set = KeyOf("Arm", 65);
    set.enabled = false;
    set.processors.push_back(std::make_shared<ScaleProcessor>());
    ASSERT_TRUE(ed.EditNode(system, arm, 0, {0}, Edit::Remove, ActionType::Button));
    ASSERT_EQ(arm.bindings[0].children.size(), 2u);
    EXPECT_TRUE(arm.bindings[0].children[0].enabled);
    EXPECT_TRUE(arm.bindings[0].children[0].processors.empty());
    EXPECT_EQ(arm.bindings[0].children[0].glfwKey, -1);
    EXPECT_FALSE(ed.EditNode(system, arm, 0, {5}, Edit::Remove, ActionType::Button));
    EXPECT_FALSE(ed.EditNode(system, arm, 3, {}, Edit::Remove, ActionType::Button));
}

TEST_F(RowFixture, AxisButtonKeepsProcessorsAndCompositeReplacesNodes) {
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    ActionDesc& throttle = Act("Drone", "Throttle");
    // The Negative key of the W/S composite, with a processor, becomes an axis-to-button node.
    auto scale = std::make_shared<ScaleProcessor>();
    throttle.bindings[1].children[0].processors.push_back(scale);
    ASSERT_TRUE(ed.EditNode(system, throttle, 1, {0}, Edit::AxisButton, ActionType::Button));
    const Binding& converted = throttle.bindings[1].children[0];
    EXPECT_EQ(converted.type, BindingType::ButtonFromAxis1D);
    EXPECT_TRUE(converted.axisToButtonEnabled);
    ASSERT_EQ(converted.processors.size(), 1u);
    EXPECT_EQ(converted.processors[0], scale);
    ASSERT_EQ(converted.children.size(), 1u);
    EXPECT_TRUE(IsBindingEmpty(converted.children[0]));
    EXPECT_EQ(converted.action, "Throttle");

    // Composite on the root one-axis leaf: a Composite 1D with two empty keys, processors gone.
    throttle.bindings[0].processors.push_back(scale);
    ASSERT_TRUE(ed.EditNode(system, throttle, 0, {}, Edit::Composite, ActionType::Axis1D));
    EXPECT_EQ(throttle.bindings[0].type, BindingType::CompositeKeyAxis1D);
    EXPECT_TRUE(throttle.bindings[0].processors.empty());

    // Composite on the X child of a two-axis composite makes that child a Composite 1D.
    ActionDesc& look = Act("Drone", "Look");
    look.bindings.push_back(InputEditor::MakeCompositeForActionType("Look", ActionType::Axis2D));
    ASSERT_TRUE(ed.EditNode(system, look, 0, {0}, Edit::Composite, ActionType::Axis1D));
    EXPECT_EQ(look.bindings[0].children[0].type, BindingType::CompositeKeyAxis1D);
    // Remove on the Y child puts the one-axis slot back in its place.
    look.bindings[0].children[1].gamepadAxis = 3;
    ASSERT_TRUE(ed.EditNode(system, look, 0, {1}, Edit::Remove, ActionType::Axis1D));
    EXPECT_EQ(look.bindings[0].children[1].type, BindingType::GamepadAxis1D);
    EXPECT_EQ(look.bindings[0].children[1].gamepadAxis, -1);
}

TEST_F(RowFixture, RemovingRootsKeepsOrRepairsTheSelection) {
    ActionDesc& throttle = Act("Drone", "Throttle");
    throttle.bindings.push_back(Registry::EmptyAxis1D("Throttle"));  // three roots
    ed.SetInitialSelection("Drone", "Throttle", 2);
    Draw();
    ed.SelectBinding(2, {});
    ASSERT_TRUE(ed.EditNode(system, throttle, 0, {}, Edit::Remove, ActionType::Axis1D));
    EXPECT_EQ(ed.selectedRootIndex, 0);  // index 2 fell off the end
    ed.SelectBinding(1, {});
    ASSERT_TRUE(ed.EditNode(system, throttle, 0, {}, Edit::Remove, ActionType::Axis1D));
    EXPECT_EQ(ed.selectedRootIndex, 0);
    ASSERT_TRUE(ed.EditNode(system, throttle, 0, {}, Edit::Remove, ActionType::Axis1D));
    EXPECT_EQ(ed.selectedRootIndex, -1);

    // A smaller index removed: the selection keeps its number and names the binding that moved.
    ActionDesc& pause = Act("Global", "Pause");
    pause.bindings.push_back(KeyOf("Pause", 81));
    pause.bindings.push_back(KeyOf("Pause", 82));
    ed.SelectAction(system, "Global", "Pause");
    ed.SelectBinding(1, {});
    ASSERT_TRUE(ed.EditNode(system, pause, 0, {}, Edit::Remove, ActionType::Button));
    EXPECT_EQ(ed.selectedRootIndex, 1);
    EXPECT_EQ(pause.bindings[1].glfwKey, 82);
}

TEST(InputEditorSplitter, PaneHeightsAndDraggedRatio) {
    EXPECT_FLOAT_EQ(InputEditor::UpperPaneHeight(0.72f, 200.0f), 144.0f);
    EXPECT_FLOAT_EQ(200.0f - InputEditor::UpperPaneHeight(0.72f, 200.0f) - 8.0f, 48.0f);
    EXPECT_FLOAT_EQ(InputEditor::UpperPaneHeight(0.72f, 600.0f), 432.0f);
    EXPECT_FLOAT_EQ(InputEditor::UpperPaneHeight(0.85f, 300.0f), 192.0f);
    EXPECT_FLOAT_EQ(InputEditor::UpperPaneHeight(0.2f, 300.0f), 120.0f);
    EXPECT_FLOAT_EQ(InputEditor::DraggedSplitRatio(0.72f, -1000.0f, 400.0f), 0.2f);
    EXPECT_FLOAT_EQ(InputEditor::DraggedSplitRatio(0.72f, 1000.0f, 400.0f), 0.85f);
    EXPECT_FLOAT_EQ(InputEditor::DraggedSplitRatio(0.5f, 40.0f, 400.0f), 0.6f);
    // A column without height leaves the ratio alone instead of making it NaN.
    EXPECT_FLOAT_EQ(InputEditor::DraggedSplitRatio(0.5f, 40.0f, 0.0f), 0.5f);
}

TEST_F(RowFixture, WindowDrawsRowsAndCompletesMissingChildrenWithoutARebuild) {
    ed.editorOpen = true;
    ed.devicesOpen = true;  // without window input the devices window stays away
    ed.SetInitialSelection("Drone", "Arm", 0);
    Draw();  // the whole window once: selects and activates
    Act("Drone", "Arm").bindings[0].children.pop_back();  // a set/reset root with one child
    const std::string text = Columns();
    EXPECT_THAT(text, HasSubstr("Map: Drone"));
    EXPECT_THAT(text, HasSubstr("Action: Arm Motors"));
    EXPECT_THAT(text, HasSubstr("Active device group: default"));
    EXPECT_THAT(text, HasSubstr("0: <empty toggle>"));  // one child only: not a pair yet
    EXPECT_THAT(text, HasSubstr("(no description)"));
    EXPECT_THAT(text, HasSubstr("Set On"));
    // Drawn open, it gained an empty Reset child, and nothing was rebuilt or reported.
    ASSERT_EQ(Act("Drone", "Arm").bindings[0].children.size(), 2u);
    EXPECT_FALSE(ed.bindingsChanged);
    Draw();
    EXPECT_EQ(callbacks, 0);

    const std::string next = Columns();
    EXPECT_THAT(next, HasSubstr("0: Toggle Set/Reset"));
    EXPECT_THAT(next, HasSubstr("Set: Key A"));
    EXPECT_THAT(next, HasSubstr("Reset: <empty>"));
}

TEST_F(RowFixture, WindowDrawsAxisTreesAndEmptyStates) {
    ed.editorOpen = true;
    ed.SetInitialSelection("Drone", "Throttle", 1);
    // An axis-to-button node without a child under the Positive key.
    Act("Drone", "Throttle").bindings[1].children[1] = InputEditor::MakeButtonFromAxisForAction("Throttle");
    Act("Drone", "Throttle").bindings[1].children[1].children.clear();
    Draw();
    const std::string text = Columns();
    EXPECT_THAT(text, HasSubstr("1: Composite 1D"));
    EXPECT_THAT(text, HasSubstr("Negative: Key S"));
    EXPECT_THAT(text, HasSubstr("Axis: <empty>"));
    EXPECT_EQ(Act("Drone", "Throttle").bindings[1].children[1].children.size(), 1u);
    EXPECT_THAT(text, HasSubstr("Climb and sink."));
    EXPECT_THAT(text, HasSubstr("Selected Node"));
}


// The rows and the rebind popup driven by the mouse: buttons are found where they are hovered,
// so the test clicks what a user would click, in a window of its own at a known place.
struct RowClicks : RowFixture {
    testsupport::ImGuiHeadless::Body body = [this] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
        ImGui::Begin("rows_window");
        ActionDesc& action = Act("Drone", "Throttle");
        const InputEditor::RebindableActionInfo info{"Drone", "Throttle", action.display, action.type};
        ed.DrawBindingList(system, action, info);
        ImGui::End();
        ed.DrawRebindPopup(system);
    };

    // The Remove buttons sit at the right end of every row's strip: one hit per row, top to bottom.
    std::vector<testsupport::ImGuiHeadless::Hit> RowsByRemove() {
        ui.Frames(2, body);
        return ui.Scan(ImVec2(560.0f, 22.0f), ImVec2(560.0f, 390.0f), body);
    }
    // The items of one row, left to right: its text, then its buttons.
    std::vector<testsupport::ImGuiHeadless::Hit> RowItems(std::size_t row) {
        const auto rows = RowsByRemove();
        if (rows.size() <= row) return {};
        return ui.Scan(ImVec2(2.0f, rows[row].at.y), ImVec2(595.0f, rows[row].at.y), body);
    }
    void ClickRowItem(std::size_t row, std::size_t item) {
        const auto items = RowItems(row);
        ASSERT_GT(items.size(), item) << "row " << row;
        ui.Click(items[item].at, body);
        ui.Away(body);
    }
};

TEST_F(RowClicks, RowButtonsEditTheAddressedNodeAndSelectByClick) {
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    // Rows: 0 the pad axis, 1 the W/S composite, then its Negative and Positive key rows.
    ASSERT_EQ(RowsByRemove().size(), 4u);
    ASSERT_EQ(RowItems(0).size(), 4u);  // text, Rebind, Composite, Remove
    ASSERT_EQ(RowItems(2).size(), 4u);  // text, Rebind, Axis Btn, Remove

    ClickRowItem(2, 0);
    EXPECT_EQ(ed.selectedRootIndex, 1);
    EXPECT_EQ(ed.selectedChildPath, std::vector<int>{0});
    EXPECT_FALSE(ed.bindingsChanged);

    ClickRowItem(2, 2);  // Axis Btn on Negative
    const Binding& negative = Act("Drone", "Throttle").bindings[1].children[0];
    EXPECT_EQ(negative.type, BindingType::ButtonFromAxis1D);
    ASSERT_EQ(negative.children.size(), 1u);
    EXPECT_TRUE(ed.bindingsChanged);

    ClickRowItem(0, 2);  // Composite on the pad axis
    EXPECT_EQ(Act("Drone", "Throttle").bindings[0].type, BindingType::CompositeKeyAxis1D);

    // Rows now: 0 the new composite with 1 Negative and 2 Positive, 3 the W/S composite with
    // 4 its converted Negative (no Axis Btn any more), 5 that node's Axis row, 6 Positive.
    ASSERT_EQ(RowsByRemove().size(), 7u);
    ASSERT_EQ(RowItems(4).size(), 3u);  // text, Rebind, Remove
    ASSERT_EQ(RowItems(5).size(), 3u);  // the indented Axis row: text, Rebind, Remove, no Composite
    ClickRowItem(4, 2);  // Remove on a child: it stays in place, an empty key again
    ASSERT_EQ(Act("Drone", "Throttle").bindings[1].children.size(), 2u);
    EXPECT_EQ(Act("Drone", "Throttle").bindings[1].children[0].type, BindingType::KeyButton);
    EXPECT_TRUE(Act("Drone", "Throttle").bindings[1].children[0].children.empty());

    ClickRowItem(0, 3);  // Remove on root 0: the W/S composite moves up
    ASSERT_EQ(Act("Drone", "Throttle").bindings.size(), 1u);
    EXPECT_EQ(Act("Drone", "Throttle").bindings[0].children[1].glfwKey, 87);
}

TEST_F(RowClicks, RebindButtonOpensThePopupAndCancelClosesItUnchanged) {
    ed.SetInitialSelection("Drone", "Throttle", 0);
    Draw();
    const std::size_t before = Act("Drone", "Throttle").bindings.size();
    ClickRowItem(2, 1);  // Rebind on Negative
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::Button);
    EXPECT_EQ(ed.rebindSession.target.bindingIndex, 1);
    EXPECT_EQ(ed.rebindSession.target.childPath, std::vector<int>{0});
    ui.Frame(body);
    ImGuiWindow* popup = ImGui::FindWindowByName("Rebind Input");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    // Its last item on the left edge is "Cancel".
    const float x = popup->Pos.x + 20.0f;
    const auto items = ui.Scan(ImVec2(x, popup->Pos.y + 22.0f), ImVec2(x, popup->Pos.y + popup->Size.y - 2.0f), body);
    ASSERT_FALSE(items.empty());
    ui.Click(items.back().at, body);
    ui.Frame(body);
    EXPECT_EQ(ed.rebindSession.kind, RebindKind::None);
    EXPECT_FALSE(ed.rebindPopupRequested);
    EXPECT_FALSE(popup->Active);
    EXPECT_EQ(Act("Drone", "Throttle").bindings.size(), before);
    EXPECT_FALSE(ed.bindingsChanged);
}

}  // namespace
