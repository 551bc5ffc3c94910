// The processor table, the channel rules of a place and the processor and condition texts.

#include "packages/inputEditorImGui/InputEditorProcessorUi.h"

#include "engine/input/AxisCalibration.h"
#include "engine/input/Clamp.h"
#include "engine/input/Deadzone.h"
#include "engine/input/Map.h"
#include "engine/input/Modifier.h"
#include "engine/input/Offset.h"
#include "engine/input/Registry.h"
#include "engine/input/ReorderAxes.h"
#include "engine/input/Scale.h"
#include "engine/input/SphericalClamp.h"
#include "packages/inputEditorImGui/InputEditor.h"
#include "support/ImGuiHeadless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Glimmerstack::packages::inputEditorImGui;
using ic::ActionType;
using ic::BindingType;
using ic::Registry;
// Short names for the channel bits. The naming test below reads 5 as "XZ" and 7 as "XYZ", so X, Y
// and Z are the bits 1, 2 and 4.
constexpr ic::Channels X = ic::kChannelX, Y = ic::kChannelY, Z = ic::kChannelZ;

// Looks up the table row for the processor's kind and returns that row's text. "<no row>" makes a
// lost row show up as a wrong string in the failing case instead of a null dereference.
std::string Describe(const std::shared_ptr<ic::Processor>& p, ic::Channels visible, ActionType type) {
    const ProcessorUiEntry* entry = FindEntry(p);
    return entry ? entry->describe(*p, visible, type) : "<no row>";
}

// Builds a default processor of kind P with only its channel mask set. Every other field keeps its
// default, and the expected texts below spell those defaults out, such as Offset 0 and Deadzone
// 0.1.
template <class P>
std::shared_ptr<P> Make(ic::Channels channels) {
    auto p = std::make_shared<P>();
    p->channels = channels;
    return p;
}

TEST(InputEditorProcessorUi, DescribeTextsAreExact) {
    auto scaleXY = Make<ic::ScaleProcessor>(X | Y);
    scaleXY->scale = 2.5f;
    auto scaleX = Make<ic::ScaleProcessor>(X);
    scaleX->scale = 2.5f;
    auto scaleY = Make<ic::ScaleProcessor>(Y);
    scaleY->scale = 2.5f;
    auto offset = Make<ic::OffsetProcessor>(X | Y | Z);
    auto deadzone = Make<ic::DeadzoneProcessor>(X);
    auto sphere = Make<ic::SphericalClampProcessor>(X | Y);
    auto map = Make<ic::MapProcessor>(X);
    auto clamp = Make<ic::ClampProcessor>(X);
    auto calibration = Make<ic::AxisCalibrationProcessor>(X);
    auto reorder = std::make_shared<ic::ReorderAxesProcessor>();
    // Each output index is named as a channel (0 is X, 1 is Y, 2 is Z), so swapping the first two
    // reads "ReorderAxes(Y, X, Z)".
    reorder->outX = 1;
    reorder->outY = 0;
    reorder->outZ = 2;
    auto reorderBad = std::make_shared<ic::ReorderAxesProcessor>();
    // An index past Z has no channel name and is written as "?". ReorderAxes texts carry no
    // channel bracket.
    reorderBad->outZ = 7;
    // MakeModifier hands back a base Processor pointer; the cast reaches the modifier's own
    // fields.
    auto emptyModifier = std::static_pointer_cast<ic::ModifierProcessor>(MakeModifier());
    auto keyModifier = std::static_pointer_cast<ic::ModifierProcessor>(MakeModifier());
    keyModifier->channels = X;
    keyModifier->button.glfwKey = 65;  // 'A'

    struct Case {
        std::shared_ptr<ic::Processor> p;
        ic::Channels visible;
        ActionType type;
        const char* text;
    };
    // The bracket shows the stored channels as seen through the visible ones. For Axis1D, a value
    // stored on X is labelled by the visible channel: scaleX seen through Y prints "[Y]". A
    // Y-stored Axis1D scale prints "[None]". Deadzone on X seen through Y|Z prints "[None]".
    // SphericalClamp on an Axis1D action prints "[None]", since that row does not support Axis1D.
    // Button and Toggle modifiers print "[Button]".
    const Case cases[] = {
        {scaleXY, X | Y, ActionType::Axis2D, "Scale(2.500000) [XY]"},
        {scaleX, Y, ActionType::Axis1D, "Scale(2.500000) [Y]"},
        {scaleY, Y, ActionType::Axis1D, "Scale(2.500000) [None]"},
        {scaleX, X | Y, ActionType::Axis1D, "Scale(2.500000) [X]"},
        {offset, Z, ActionType::Axis3D, "Offset(0.000000) [Z]"},
        {deadzone, Y | Z, ActionType::Axis3D, "Deadzone(0.100000) [None]"},
        {sphere, Y, ActionType::Axis1D, "SphericalClamp(length<=1.000000) [None]"},
        {map, X, ActionType::Axis1D, "Map(-1.000000..1.000000 -> 0.000000..1.000000) [X]"},
        {clamp, 0, ActionType::Button, "Clamp(-1.000000..1.000000) [None]"},
        {calibration, X, ActionType::Axis1D,
         "AxisCalibration(center=0.000000, dz=0.100000, min=-1.000000, max=1.000000) [X]"},
        {reorder, X, ActionType::Axis2D, "ReorderAxes(Y, X, Z)"},
        {reorderBad, 0, ActionType::Button, "ReorderAxes(X, Y, ?)"},
        {emptyModifier, 0, ActionType::Toggle, "Modifier(<empty>) [Button]"},
        {keyModifier, X | Y, ActionType::Axis2D, "Modifier(Key A) [X]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(c.p, c.visible, c.type), c.text);

    // Numbers are written in fixed form with six decimals and no exponent, so 1e10 comes out with
    // every digit.
    auto huge = Make<ic::ScaleProcessor>(X);
    huge->scale = 1e10f;
    EXPECT_EQ(Describe(huge, X, ActionType::Axis1D), "Scale(10000000000.000000) [X]");
    // Without a visible mask the static text shows the stored channels in full, so a default Clamp
    // reads "[XYZ]"; a null pointer gets its own text.
    EXPECT_EQ(InputEditor::ProcessorToString(nullptr), "<null>");
    EXPECT_EQ(InputEditor::ProcessorToString(std::make_shared<ic::ClampProcessor>()), "Clamp(-1.000000..1.000000) [XYZ]");
}

TEST(InputEditorProcessorUi, ConditionTextFollowsTheUseFlags) {
    // Builds an axis-to-button binding with the given use flags and limits; the value and result
    // passed alongside are only printed.
    auto node = [](bool useMin, bool useMax, float min, float max) {
        ic::Binding b = Registry::ButtonFromAxis1D("A");
        b.axisToButtonUseMin = useMin;
        b.axisToButtonUseMax = useMax;
        b.axisToButtonMin = min;
        b.axisToButtonMax = max;
        return b;
    };
    // The value is printed with three decimals: 0.7312 becomes 0.731.
    EXPECT_EQ(AxisButtonConditionText(node(true, true, 0.5f, 1.0f), 0.7312f, true), "[0.500 <= (0.731) <= 1.000] -> true");
    EXPECT_EQ(AxisButtonConditionText(node(true, true, 0.5f, 0.5f), 0.5f, true), "[0.500 <= (0.500) <= 0.500] -> true");
    EXPECT_EQ(AxisButtonConditionText(node(true, false, 0.5f, 1.0f), -0.25f, false), "[(-0.250) >= 0.500] -> false");
    EXPECT_EQ(AxisButtonConditionText(node(false, true, 0.5f, 1.0f), 0.7312f, true), "[(0.731) <= 1.000] -> true");
    // With neither limit in use, the text shows infinite bounds and reports false even though true
    // was passed.
    EXPECT_EQ(AxisButtonConditionText(node(false, false, 0.5f, 1.0f), 0.7312f, true), "[-inf <= (0.731) <= +inf] -> false");
    // When min is above max, the outside form is written: the value must be at most max or at
    // least min.
    EXPECT_EQ(AxisButtonConditionText(node(true, true, 0.8f, 0.2f), 0.5f, false),
              "[(0.500) <= 0.200 || (0.500) >= 0.800] -> false");
    // A NaN limit fails max >= min, so the outside form is written.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the prefix is compared, so the test does not depend on how NaN is printed.
    EXPECT_EQ(AxisButtonConditionText(node(true, true, nan, 1.0f), 0.0f, false).rfind("[(0.000) <= 1.000 || (0.000) >= ", 0), 0u);
}

TEST(InputEditorProcessorUi, NamingFunctions) {
    EXPECT_EQ(ChannelsToStringLocal(0), "None");
    // Bits above Z are ignored, so 8|16 names no channel.
    EXPECT_EQ(ChannelsToStringLocal(8 | 16), "None");
    EXPECT_EQ(ChannelsToStringLocal(5), "XZ");
    EXPECT_EQ(ChannelsToStringLocal(7), "XYZ");
    EXPECT_EQ(MaskChannels(7, 2), 2);
    // The mask keeps only the bits both sides share, within XYZ: 15 & 15 leaves 7.
    EXPECT_EQ(MaskChannels(15, 15), 7);
    // Enum values outside the known types get "?" rather than an out-of-range read.
    EXPECT_STREQ(ActionTypeLabel(ActionType(5)), "?");
    EXPECT_STREQ(ActionTypeLabel(ActionType(-1)), "?");
    EXPECT_STREQ(ActionTypeLabel(ActionType::Axis2D), "Axis2D");
    EXPECT_STREQ(AxisChannelNameLocal(3), "?");
    EXPECT_STREQ(AxisChannelNameLocal(2), "Z");
    // An empty key button prints "<empty>" through both the local helper and the editor's static.
    EXPECT_EQ(BindingToStringOrEmptyLocal(Registry::EmptyKeyButton("A")), "<empty>");
    EXPECT_EQ(InputEditor::BindingToStringOrEmpty(Registry::EmptyKeyButton("A")), "<empty>");
}

TEST(InputEditorProcessorUi, TableRowsInOrderWithDefaultsAndSupport) {
    const auto& rows = ProcessorUiRegistry();
    ASSERT_EQ(rows.size(), 9u);
    // A row with no supports predicate counts as supporting every action type.
    auto labelsFor = [&](ActionType type) {
        std::vector<std::string> labels;
        for (const ProcessorUiEntry& row : rows)
            if (!row.supports || row.supports(type)) labels.push_back(row.label);
        return labels;
    };
    const std::vector<std::string> all = {"Scale", "Offset", "Map", "Clamp", "Spherical Clamp", "Axis Calibration",
                                          "Deadzone", "ReorderAxes", "Modifier"};
    EXPECT_EQ(labelsFor(ActionType::Axis2D), all);
    EXPECT_EQ(labelsFor(ActionType::Axis3D), all);
    // Button and Toggle actions offer only the Modifier row.
    EXPECT_EQ(labelsFor(ActionType::Button), std::vector<std::string>{"Modifier"});
    EXPECT_EQ(labelsFor(ActionType::Toggle), std::vector<std::string>{"Modifier"});
    // Axis1D drops Spherical Clamp and ReorderAxes; the order of the remaining rows is kept.
    EXPECT_EQ(labelsFor(ActionType::Axis1D), (std::vector<std::string>{"Scale", "Offset", "Map", "Clamp",
                                                                       "Axis Calibration", "Deadzone", "Modifier"}));

    // Every row finds itself again from what it creates; new kinds carry the table's defaults.
    for (const ProcessorUiEntry& row : rows) {
        // create and FindEntry must agree, or the editor would lose the row of a processor it just
        // added.
        const auto created = row.create();
        EXPECT_EQ(FindEntry(created), &row) << row.label;
        ASSERT_TRUE(row.describe) << row.label;
        ASSERT_TRUE(row.drawEditor) << row.label;
        // ReorderAxes is the only row without a channel fitter, since its text carries no channel
        // bracket.
        EXPECT_EQ(bool(row.fitChannels), std::string(row.label) != "ReorderAxes") << row.label;
    }
    // The indexes follow the order checked above: 4 is Spherical Clamp (created on XY), 5 is Axis
    // Calibration (on XYZ) and 7 is ReorderAxes.
    EXPECT_EQ(InputEditor::ProcessorToString(rows[4].create()), "SphericalClamp(length<=1.000000) [XY]");
    EXPECT_EQ(InputEditor::ProcessorToString(rows[5].create()),
              "AxisCalibration(center=0.000000, dz=0.100000, min=-1.000000, max=1.000000) [XYZ]");
    EXPECT_EQ(InputEditor::ProcessorToString(rows[7].create()), "ReorderAxes(X, Y, Z)");

    // A processor kind the table does not know. It has no row, and the editor names it "Custom
    // Processor".
    struct Unknown : ic::Processor {
        void Process(glm::vec2&) override {}
        void Process(glm::vec3&) override {}
    };
    EXPECT_EQ(FindEntry(nullptr), nullptr);
    EXPECT_EQ(FindEntry(std::make_shared<Unknown>()), nullptr);
    EXPECT_EQ(InputEditor::ProcessorToString(std::make_shared<Unknown>()), "Custom Processor");
}

TEST(InputEditorProcessorUi, MakeModifierGivesIndependentBlockingModifiers) {
    auto a = std::static_pointer_cast<ic::ModifierProcessor>(MakeModifier());
    auto b = std::static_pointer_cast<ic::ModifierProcessor>(MakeModifier());
    // Each call yields a separate object.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->enabled);
    EXPECT_EQ(a->channels, 7);
    EXPECT_EQ(a->button.type, BindingType::KeyButton);
    // Key -1 with no action name leaves the modifier's button unbound.
    EXPECT_EQ(a->button.glfwKey, -1);
    EXPECT_EQ(a->button.action, "");
    EXPECT_EQ(a->inactive, 0.0f);
    EXPECT_EQ(a->active, 1.0f);
    // A new button state reads as never pressed.
    EXPECT_TRUE(std::isinf(a->buttonState.timeSincePress));
    // Editing one modifier's button leaves the other's untouched, so the two share no binding.
    a->button.glfwKey = 10;
    EXPECT_EQ(b->button.glfwKey, -1);
    // With its button up, a new modifier blocks: axes become 0.
    float value = 0.75f;
    // With its button up, the modifier's output is its inactive value, 0.
    a->Process(value);
    EXPECT_EQ(value, 0.0f);
}

TEST(InputEditorProcessorUi, FitChannelsRule) {
    const auto& rows = ProcessorUiRegistry();
    const ProcessorUiEntry& scaleRow = rows[0];
    const ProcessorUiEntry& modifierRow = rows[8];
    struct Case {
        ic::Channels before;
        ic::Channels visible;
        ActionType type;
        ic::Channels after;
    };
    // The cases read as follows: keep the stored channels that are visible, and for Axis1D store a
    // kept visible channel on X. X|Y|Z seen through Y becomes X. Y|Z seen through X keeps nothing
    // and becomes 0.
    const Case cases[] = {
        {X | Y | Z, Y, ActionType::Axis1D, X},
        {Y | Z, X, ActionType::Axis1D, 0},
        {X | Y | Z, X | Y, ActionType::Axis2D, X | Y},
        {X | Y | Z, 0, ActionType::Axis2D, 0},
        {X | Y | Z, 0, ActionType::Axis1D, 0},
    };
    for (const Case& c : cases) {
        auto scale = Make<ic::ScaleProcessor>(c.before);
        scaleRow.fitChannels(*scale, c.visible, c.type);
        EXPECT_EQ(scale->channels, c.after) << int(c.before) << " " << int(c.visible);
    }
    auto modifier = std::static_pointer_cast<ic::ModifierProcessor>(MakeModifier());
    modifier->channels = Y | Z;
    // With nothing visible on a Toggle action, the modifier is put on X. On Axis2D, Y|Z seen
    // through X|Y is cut to Y.
    modifierRow.fitChannels(*modifier, 0, ActionType::Toggle);
    EXPECT_EQ(modifier->channels, X);
    modifier->channels = Y | Z;
    modifierRow.fitChannels(*modifier, X | Y, ActionType::Axis2D);
    EXPECT_EQ(modifier->channels, Y);
}

TEST(InputEditorProcessorUi, VisibleChannelsOfAPlace) {
    const ic::Binding key = Registry::EmptyKeyButton("A");
    const ic::Binding axis = Registry::JoystickAxis1D("A", 0, 1.0f, -1);
    const ic::Binding composite2D = Registry::CompositeAxis2D("A", Registry::EmptyAxis1D("A"), Registry::EmptyAxis1D("A"));
    // On a 3D action, the first path index picks one channel of a plain binding: 1 is Y and 2 is
    // Z. An empty path with no node shows all three.
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Axis3D, {1}, &key), Y);
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Axis3D, {2}, &key), Z);
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Axis3D, {}, nullptr), X | Y | Z);
    // Button-like actions show no channels unless the selected node is an axis binding, which
    // shows X.
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Toggle, {}, &key), 0);
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Toggle, {0}, &axis), X);
    // Under the same path, a 2D composite shows X|Y where a plain key shows only Y.
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Axis2D, {1, 0}, &composite2D), X | Y);
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Axis2D, {1, 0}, &key), Y);
    EXPECT_EQ(VisibleChannelsForSelectedPath(ActionType::Button, {}, &key), 0);

    EXPECT_EQ(NodeTypeFromBinding(Registry::ButtonFromAxis1D("A")), ActionType::Button);
    EXPECT_EQ(NodeTypeFromBinding(Registry::CompositeKeyAxis1D("A")), ActionType::Axis1D);
    ic::Binding unknown = key;
    unknown.type = BindingType(40);
    // A binding type outside the known ones falls back to Button.
    EXPECT_EQ(NodeTypeFromBinding(unknown), ActionType::Button);
    EXPECT_EQ(ChannelsForActionType(ActionType::Button), 0);
    EXPECT_EQ(ChannelsForActionType(ActionType::Toggle), 0);
    // Axis1D values are always stored on X, whichever channel is visible; Axis3D stores the
    // visible ones as they are.
    EXPECT_EQ(StorageChannelsForVisible(Y, ActionType::Axis1D), X);
    EXPECT_EQ(StorageChannelsForVisible(Y | Z, ActionType::Axis3D), Y | Z);
    EXPECT_STREQ(SingleVisibleChannelLabel(Z), "Z");
    EXPECT_STREQ(SingleVisibleChannelLabel(0), "?");
}

// A value typed into a field is taken when a float holds it; one past the float range (ImGui reads
// it as infinity) leaves the value as it was, so no sum over the action's bindings turns NaN.
TEST(InputEditorProcessorUi, TypedValuesPastTheFloatRangeLeaveTheValueAsItWas) {
    struct Case {
        const char* typed;
        float expected;
    };
    // 1e39 and -1e39 lie past the float range, so 0.75 stays. -3e38 fits and is taken.
    const Case cases[] = {{"2.5", 2.5f}, {"1e39", 0.75f}, {"-1e39", 0.75f}, {"1e308", 0.75f}, {"-3e38", -3e38f}};
    for (const Case& c : cases) {
        // A fresh headless context per case keeps focus and typed text from leaking between cases.
        testsupport::ImGuiHeadless ui;
        float value = 0.75f;
        bool changed = false;
        bool focus = true;
        const auto body = [&] {
            ImGui::Begin("fields");
            // Focus is requested only in the first frame; asking again would reopen the field.
            if (focus) ImGui::SetKeyboardFocusHere();
            changed |= DragFiniteFloat("value", value);
            ImGui::End();
        };
        ui.Frame(body);  // the focus request opens the field for typing, its text all selected
        focus = false;
        ui.Frame(body);
        // The queued characters replace the selected text.
        for (const char* ch = c.typed; *ch != '\0'; ++ch) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*ch));
        ui.Frames(2, body);
        EXPECT_EQ(value, c.expected) << c.typed;
        // DragFiniteFloat reports a change only when the value moved, which here is exactly when
        // the expected value differs from 0.75.
        EXPECT_EQ(changed, c.expected != 0.75f) << c.typed;
    }
}

}  // namespace
