// The value-flow views and the devices window, as the lines they draw.

#include "packages/inputEditorImGui/InputEditorProcessorValues.h"

#include "EditorTestSupport.h"
#include "engine/Input.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Scale.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace editortest;
using namespace inputtest;
using namespace Glimmerstack::packages::inputEditorImGui;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(InputEditorValues, FormatShortDuration) {
    const double inf = std::numeric_limits<double>::infinity();
    // Under a second, the time is rounded to whole ms, so 0.9996 gives "1000ms". From 1 s it is
    // seconds with one decimal (59.96 gives "60.0s"), and from 60 s it is minutes. Negative times,
    // including -inf, give "0ms". +inf and NaN give "-".
    const std::pair<double, const char*> cases[] = {
        {0.25, "250ms"}, {0.0004, "0ms"},   {0.9996, "1000ms"}, {1.0, "1.0s"}, {59.96, "60.0s"},
        {60.0, "1.0min"}, {150.0, "2.5min"}, {-3.0, "0ms"},     {-inf, "0ms"}, {inf, "-"},
        {std::numeric_limits<double>::quiet_NaN(), "-"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatShortDuration(seconds), text) << seconds;
    // The bracket pairs a number with a duration in FormatShortDuration's form; a default state's
    // duration prints as "-".
    EXPECT_EQ(ButtonText("Raw Node Input", ButtonState{}),
              "Raw Node Input: down=false pressed=false(0|-) released=false(0|-)");
    // The three flags are state, onSet and onReset, in that order.
    EXPECT_EQ(ToggleText("T", ToggleState{true, true, false}), "T: state=true onSet=true onReset=false");
    EXPECT_EQ(Vec3Text("V", glm::vec3(1.0f, -0.5f, 0.25f)), "V: (1.000, -0.500, 0.250)");
}

// One map "Game" holds the Axis1D action Lift, bound to a joystick axis with Scale 2 and then
// Offset 0.5 on X. The editor selects its first binding and reads raw input from the fixture's
// frame, so tests fill the frame before drawing.
struct FlowFixture : ::testing::Test {
    HeadlessImGui ui;
    System system;
    InputEditor ed;
    RawInputFrame frame;

    FlowFixture() {
        system.registry.AddMap("Game");
        ActionDesc axis = Registry::Axis1D("Lift", "Lift", true);
        axis.bindings.push_back(Registry::JoystickAxis1D("Lift", 0, 1.0f, -1));
        auto scale = std::make_shared<ScaleProcessor>();
        scale->scale = 2.0f;
        scale->channels = kChannelX;
        auto offset = std::make_shared<OffsetProcessor>();
        offset->offset = 0.5f;
        offset->channels = kChannelX;
        axis.bindings[0].processors = {scale, offset};
        system.registry.maps[0].actions.push_back(axis);
        // The runtime is rebuilt after the registry is filled so that evaluation sees the new
        // action.
        system.RebuildRuntime();
        ed.SetInitialSelection("Game", "Lift", 0);
        ed.lastFrame = &frame;
    }
    ActionDesc& Lift() { return system.registry.maps[0].actions[0]; }
    // Returns the text drawn for the node value steps, with the root binding passed for both node
    // arguments.
    std::string NodeView() {
        Binding& root = Lift().bindings[0];
        return ui.Logged([&] { ed.DrawSelectedNodeValueSteps(Lift(), &root, &root, ActionType::Axis1D); });
    }
};

TEST_F(FlowFixture, AvailableNodeStepsEveryProcessor) {
    // 0.25 through Scale 2 gives 0.5, and Offset 0.5 then gives 1.0, as the lines below expect.
    AddJoystick(frame, 2, 0, 1).rawAxes[0] = 0.25f;
    const std::string text = NodeView();
    EXPECT_THAT(text, HasSubstr("Raw Node Input: 0.250\n"));
    EXPECT_THAT(text, HasSubstr("Node Processor 1: Scale(2.000000) [X]: 0.500\n"));
    EXPECT_THAT(text, HasSubstr("Node Processor 2: Offset(0.500000) [X]: 1.000\n"));
    EXPECT_THAT(text, HasSubstr("Node Output: 1.000"));
}

TEST_F(FlowFixture, UnavailableNodeSkipsTheSteps) {
    const std::string text = NodeView();  // no joystick in the frame
    EXPECT_THAT(text, HasSubstr("Raw Node Input: 0.000"));
    // With no joystick the slot is unavailable: its processors are skipped and the output stays at
    // 0.
    EXPECT_THAT(text, HasSubstr("Node processors skipped: slot source is unavailable."));
    EXPECT_THAT(text, HasSubstr("Node Output: 0.000"));
    EXPECT_THAT(text, Not(HasSubstr("Node Processor 1")));
    // With no node given, only the notice is drawn.
    EXPECT_THAT(ui.Logged([&] { ed.DrawSelectedNodeValueSteps(Lift(), nullptr, nullptr, ActionType::Axis1D); }),
                HasSubstr("No selected node."));
}

TEST_F(FlowFixture, ModifierStepsWithItsButtonAndIsLeftAtRest) {
    // A Button action whose player processors hold a default modifier on key Q (evaluation
    // leaves the button's state on it) and a disabled one.
    ActionDesc boost = Registry::Button("Boost", "Boost", true);
    Binding space = Registry::EmptyKeyButton("Boost");
    // GLFW key 32 is Space; key 81 below is Q.
    space.glfwKey = 32;
    boost.bindings.push_back(space);
    auto modifier = std::static_pointer_cast<ModifierProcessor>(MakeModifier());
    modifier->button.glfwKey = 81;
    boost.processors.push_back(modifier);
    auto disabled = std::static_pointer_cast<ModifierProcessor>(MakeModifier());
    disabled->enabled = false;
    boost.processors.push_back(disabled);
    system.registry.maps[0].actions.push_back(boost);
    system.RebuildRuntime();

    // Builds a fresh frame with one window that holds Space and holds Q as given, then runs one
    // pass of the system over it.
    auto pass = [&](bool qDown) {
        RawInputFrame f;
        KeyboardMouseSource& w = AddWindow(f, 1, true, true);
        SetKey(w, 32, true, false);
        SetKey(w, 81, qDown, false);
        // The frame's keyboard and mouse input is taken from the window's state.
        f.keyboardMouse = w.state;
        Pass(system, f);
        return f;
    };
    ActionDesc& action = system.registry.maps[0].actions[1];

    frame = pass(false);
    std::string text = ui.Logged([&] { ed.DrawActionValueSteps(action); });
    // After the merge, Space reads as pressed once, 0 ms ago.
    EXPECT_THAT(text, HasSubstr("After Slot Merge: down=true pressed=true(1|0ms)"));
    // With Q up, the modifier turns the held Space into a released button.
    EXPECT_THAT(text, HasSubstr("Action Processor 1: Modifier(Key Q) [Button]: down=false pressed=false(0|-)"));
    // A disabled modifier passes the value through, here the false left by the step before.
    EXPECT_THAT(text, HasSubstr("Action Processor 2: Modifier(<empty>) [Button]: down=false"));  // disabled: unchanged
    EXPECT_THAT(text, HasSubstr("No game processors."));
    EXPECT_THAT(text, HasSubstr("Game Output: down=false"));
    // Drawing the steps runs the modifier on its button, yet its stored state is left at rest
    // afterwards.
    EXPECT_FALSE(modifier->buttonState.down);

    frame = pass(true);
    text = ui.Logged([&] { ed.DrawActionValueSteps(action); });
    EXPECT_THAT(text, HasSubstr("Action Processor 1: Modifier(Key Q) [Button]: down=true"));
    EXPECT_THAT(text, HasSubstr("Game Output: down=true"));
    EXPECT_FALSE(modifier->buttonState.down);  // back at rest after its step

    // Directly: an axis through the same modifier is zeroed while Q is up.
    float value = 0.8f;
    // Stepping the processor directly with Q up zeroes an axis value as well.
    StepProcessor(pass(false), modifier, value);
    EXPECT_EQ(value, 0.0f);
}

// Numbers typed into the processor cards that are each in range but leave it together: the node's
// steps show the largest float where 0.25 × 3e38 + 3e38 runs past it, as a file with the same
// numbers gives, and nowhere infinity.
TEST_F(FlowFixture, TypedValuesThatOverflowTogetherStepToFiniteValues) {
    AddJoystick(frame, 2, 0, 1).rawAxes[0] = 0.25f;
    // Types 3e38 into the first field of each card, so Scale and Offset both become 3e38.
    for (const auto& p : Lift().bindings[0].processors) {
        const ProcessorUiEntry* row = FindEntry(p);
        ASSERT_NE(row, nullptr);
        bool focus = true;
        const auto card = [&] {
            ImGui::Begin("card");
            if (focus) ImGui::SetKeyboardFocusHere();  // opens the card's first field for typing
            row->drawEditor(*p, kChannelX, ActionType::Axis1D);
            ImGui::End();
        };
        ui.Frame(card);
        focus = false;
        ui.Frame(card);
        // Iterating the std::string feeds only its characters, not the terminating NUL.
        for (const char ch : std::string("3e38")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(ch));
        ui.Frames(2, card);
    }
    // Each number fits a float on its own, so both fields take it.
    ASSERT_EQ(static_cast<ScaleProcessor&>(*Lift().bindings[0].processors[0]).scale, 3e38f);
    ASSERT_EQ(static_cast<OffsetProcessor&>(*Lift().bindings[0].processors[1]).offset, 3e38f);
    const std::string text = NodeView();
    // The printed number is the largest float with three decimals: 0.25 × 3e38 + 3e38 is 3.75e38,
    // which lies past it.
    EXPECT_THAT(text, HasSubstr("Node Output: 340282346638528859811704183484516925440.000"));
    EXPECT_THAT(text, Not(HasSubstr("inf")));
}

TEST_F(FlowFixture, ProcessorsColumnShowsCardsAndRaisesChangesOnlyForTextEdits) {
    AddJoystick(frame, 2, 0, 1).rawAxes[0] = 0.25f;
    const std::string text = ui.Logged([&] { ed.DrawSelectedActionProcessorsUi(system); });
    EXPECT_THAT(text, HasSubstr("Selected Node"));
    EXPECT_THAT(text, HasSubstr("Axis1D"));
    EXPECT_THAT(text, HasSubstr("available"));
    EXPECT_THAT(text, HasSubstr("Scale(2.000000) [X]"));
    EXPECT_THAT(text, HasSubstr("Game Output Processors"));
    EXPECT_THAT(text, HasSubstr("Action Output: 1.000"));
    // Drawing the column alone raises no bindings change.
    EXPECT_FALSE(ed.bindingsChanged);

    // A read-only card narrows a game processor's channels to what is visible, silently.
    system.registry.maps[0].actions[0].type = ActionType::Axis2D;
    auto game = std::make_shared<ScaleProcessor>();
    Lift().gameProcessors.push_back(game);
    ui.Logged([&] { ed.DrawSelectedActionProcessorsUi(system); });
    EXPECT_EQ(game->channels, kChannelX | kChannelY);
    EXPECT_FALSE(ed.bindingsChanged);
}

TEST(InputEditorDevices, KeyboardMouseAndDevicesAsDrawn) {
    HeadlessImGui ui;
    Glimmerstack::Input input;
    input.mouseX = 12.5;
    input.focused = true;
    // Keys 65 and 32 are A and Space in GLFW's numbering.
    input.keys[65] = true;
    input.keys[32] = true;
    Glimmerstack::GamepadState& stick = input.gamepads.emplace_back();
    stick.id = 3;
    stick.connected = true;
    stick.rawButtonCount = 2;
    stick.rawButtons[1] = true;
    stick.rawHatCount = 1;
    // A hat value is printed as two hex digits: 0x3 reads "0x03".
    stick.rawHats[0] = 0x3;
    Glimmerstack::GamepadState& pad = input.gamepads.emplace_back();
    pad.id = 5;
    pad.connected = true;
    pad.isGamepad = true;
    pad.name = "Pad";

    const std::string text = ui.Logged([&] { InputEditor::DrawDevicesContent(input); }, 4);
    EXPECT_THAT(text, HasSubstr("Mouse Position: 12.5, 0.0"));
    EXPECT_THAT(text, HasSubstr("Focused: true"));
    EXPECT_THAT(text, HasSubstr("Hovered: false"));
    EXPECT_THAT(text, HasSubstr("MouseLeft: Up"));
    const std::size_t space = text.find("Space");
    // The leading space and the newline match the key line for A rather than any other "A" in the
    // text.
    const std::size_t a = text.find(" A\n");
    ASSERT_NE(space, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(space, a);  // ascending key order
    EXPECT_THAT(text, HasSubstr("Detected Devices: 2"));
    EXPECT_THAT(text, HasSubstr("Device 0 | jid=3 | <unnamed>"));
    EXPECT_THAT(text, HasSubstr("Is Gamepad: false"));
    EXPECT_THAT(text, HasSubstr("Button 1 (1): Down"));
    EXPECT_THAT(text, HasSubstr("Hat 0 (0): 0x03"));
    EXPECT_THAT(text, HasSubstr("Device 1 | jid=5 | Pad"));
    // find equals rfind only when "Gamepad Buttons" appears at most once; here only the pad that
    // is a gamepad draws it.
    EXPECT_EQ(text.find("Gamepad Buttons"), text.rfind("Gamepad Buttons"));  // only the pad has them
    EXPECT_THAT(text, HasSubstr("Left Trigger: 0.000"));

    Glimmerstack::Input none;
    // An input with no gamepads lists "(none)".
    EXPECT_THAT(ui.Logged([&] { InputEditor::DrawDevicesContent(none); }, 4), HasSubstr("(none)"));
}

}  // namespace

namespace {

// The processors column in a window of the test's own at a known place; widgets are found by
// their IDs, taken inside the frame, and by where the mouse hovers them.
struct ColumnFixture : ::testing::Test {
    HeadlessImGui ui;
    System system = MakeEditorSystem();
    InputEditor ed;
    std::vector<ImGuiID> wanted;       // IDs the body looks up, in the window's scope
    std::vector<const char*> idPath;   // IDs pushed before the looked-up label
    const char* label = "";
    ImGuiWindow* window = nullptr;

    // The fixed position and size keep every widget at the same place in each frame, so scan
    // coordinates stay valid. The window pointer is kept for the keyboard-navigation test.
    testsupport::ImGuiHeadless::Body body = [this] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(500.0f, 1000.0f));
        ImGui::Begin("column_window");
        window = ImGui::GetCurrentWindow();
        ed.DrawSelectedActionProcessorsUi(system);
        ImGui::End();
    };
    // The ID of `item` below the given scopes, then an index and a tree node's scope when given.
    ImGuiID IdOf(std::initializer_list<const char*> scopes, const char* item, int index = -1,
                 const char* treeNode = nullptr) {
        // Rebuilds the body's ID stack inside a window of the same name, so GetID gives the ID the
        // widget has there. The pops undo the pushes in reverse order.
        ImGuiID id = 0;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(500.0f, 1000.0f));
            ImGui::Begin("column_window");
            for (const char* s : scopes) ImGui::PushID(s);
            if (index >= 0) ImGui::PushID(index);
            if (treeNode != nullptr) ImGui::PushID(treeNode);
            id = ImGui::GetID(item);
            if (treeNode != nullptr) ImGui::PopID();
            if (index >= 0) ImGui::PopID();
            for (std::size_t i = 0; i < scopes.size(); ++i) ImGui::PopID();
            ImGui::End();
        });
        return id;
    }
    // Where the item with this ID is hovered on a vertical scan at x.
    std::optional<ImVec2> Find(ImGuiID id, float x) {
        // Two frames settle the layout before the scan from y 20 to 990 looks for the first hover
        // on the ID.
        ui.Frames(2, body);
        for (const auto& hit : ui.Scan(ImVec2(x, 20.0f), ImVec2(x, 990.0f), body))
            if (hit.id == id) return hit.at;
        return std::nullopt;
    }
};

// Node switches change the binding, so they must raise the change that rebuilds every copy.
TEST_F(ColumnFixture, NodeSwitchesRaiseTheBindingsChange) {
    ActionDesc& boost = ActionOf(system, "Drone", "Boost");
    boost.bindings.push_back(InputEditor::MakeButtonFromAxisForAction("Boost"));
    boost.bindings[0].axisToButtonUseMin = true;
    // The default input group gets the same bindings, because selecting an action copies its
    // group's bindings back in.
    FindInputGroup(boost, "default")->bindings = boost.bindings;
    struct Case {
        const char* name;
        const char* map;
        const char* action;
        const char* widget;
        bool drag;
        std::function<bool()> changed;
    };
    // Looked up each time: selecting an action copies its group's bindings back in.
    auto armRoot = [&]() -> const Binding& { return ActionOf(system, "Drone", "Arm").bindings[0]; };
    auto boostRoot = [&]() -> const Binding& { return ActionOf(system, "Drone", "Boost").bindings[0]; };
    // The lower limit is read before any edit, so the drag case can tell whether it moved.
    const float min = boostRoot().axisToButtonMin;
    const std::vector<Case> cases = {
        {"Enabled", "Drone", "Arm", "Enabled##selected_node_enabled", false, [&] { return !armRoot().enabled; }},
        {"Lower Limit", "Drone", "Boost", "Lower Limit##axis_to_button_use_min", false,
         [&] { return !boostRoot().axisToButtonUseMin; }},
        {"Upper Limit", "Drone", "Boost", "Upper Limit##axis_to_button_use_max", false,
         [&] { return boostRoot().axisToButtonUseMax; }},
        {"Active Above", "Drone", "Boost", "Active Above##axis_to_button_min", true,
         [&] { return boostRoot().axisToButtonMin != min; }},
        {"Axis To Button Enabled", "Drone", "Boost", "Axis To Button Enabled##axis_to_button_enabled", false,
         [&] { return !boostRoot().axisToButtonEnabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ed.SelectAction(system, c.map, c.action);
        ed.SelectBinding(0, {});
        // The Lower Limit case before this one turned the flag off; the drag case sets it again
        // before the Active Above field is looked for.
        if (c.drag) ActionOf(system, "Drone", "Boost").bindings[0].axisToButtonUseMin = true;
        // The scan runs at x 12 for checkboxes and at x 60 for the drag field.
        const auto at = Find(IdOf({}, c.widget), c.drag ? 60.0f : 12.0f);
        ASSERT_TRUE(at.has_value());
        // The flag is cleared so that only this case's click or drag can set it.
        ed.bindingsChanged = false;
        if (c.drag)
            ui.DragRight(*at, 40.0f, body);
        else
            ui.Click(*at, body);
        // Moving the mouse away ends the hover and the drag before the next case starts.
        ui.Away(body);
        EXPECT_TRUE(c.changed());
        EXPECT_TRUE(ed.bindingsChanged);
    }
}

// Keyboard navigation: Space on a card's button activates it for the whole frame. One Space
// makes one edit.
TEST_F(ColumnFixture, OneKeyboardActivationOnACardMakesOneEdit) {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Space is mapped to key index 32, so setting KeysDown[32] below presses it for navigation.
    io.KeyMap[ImGuiKey_Space] = 32;
    struct Case {
        const char* button;
        int card;
        std::vector<float> after;  // the scales left, in order
    };
    // Cards are counted from 0, so card 1 holds scale 2. Remove drops it, Down swaps it with 3,
    // and Up on card 3 (scale 4) swaps it with 3.
    const std::vector<Case> cases = {
        {"Remove", 1, {1.0f, 3.0f, 4.0f, 5.0f}},
        {"Down", 1, {1.0f, 3.0f, 2.0f, 4.0f, 5.0f}},
        {"Up", 3, {1.0f, 2.0f, 4.0f, 3.0f, 5.0f}},
    };
    ed.SetInitialSelection("Drone", "Throttle", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::vector<std::shared_ptr<Processor>>& list = ActionOf(system, "Drone", "Throttle").bindings[0].processors;
        // The list is rebuilt in each case, so every case starts from scales 1 to 5.
        list.clear();
        for (int i = 1; i <= 5; ++i) {
            auto scale = std::make_shared<ScaleProcessor>();
            scale->scale = float(i);
            list.push_back(scale);
        }
        ui.Frames(2, body);
        // Focus the card's button as keyboard navigation leaves it, then press Space once.
        const ImGuiID id = IdOf({"SelectedNodeProcessors"}, c.button, c.card, "processor_node");
        // The navigation state is set directly, as keyboard navigation would leave it with the
        // button focused.
        ui.context->NavId = id;
        ui.context->NavWindow = window;
        ui.context->NavLayer = ImGuiNavLayer_Main;
        ui.context->NavDisableHighlight = false;
        // Space is held for exactly one frame and then released for two. A single removal or swap
        // shows that an activation spanning a frame makes one edit.
        io.KeysDown[32] = true;
        ui.Frame(body);
        io.KeysDown[32] = false;
        ui.Frames(2, body);
        std::vector<float> scales;
        for (const auto& p : list) scales.push_back(std::static_pointer_cast<ScaleProcessor>(p)->scale);
        EXPECT_EQ(scales, c.after);
        EXPECT_TRUE(ed.bindingsChanged);
        ed.bindingsChanged = false;
    }
}

}  // namespace
