/*
 * Tests the input registry in three areas: map and action lookups with typed handles, the
 * factories that build action descriptions, binding leaves and composite trees, and the
 * input-group helpers that copy bindings between an action's active list and its named groups.
 * Each test builds a Registry by hand with AddMap and direct pushes into maps and actions. It
 * calls RebuildLookupTables before resolving, because Resolve reads tables built there rather than
 * the lists. Helpers in the anonymous namespace turn bindings into comparable values
 * (NumericFields, Shape, AllNamed) or fake evaluation state (Evaluated, AtRest), so that
 * table-driven cases can check many factories or nodes at once.
 */
#include "engine/input/Registry.h"

#include "engine/input/BindingUtils.h"
#include "engine/input/Scale.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace Glimmerstack::modules::inputCore;

// --- Lookups and handles -------------------------------------------------------------------

TEST(Registry, FreshRegistryFindsAndResolvesNothing) {
    // A default Registry has no maps, so FindMap gives null and every resolve gives an invalid
    // handle.
    Registry r;
    EXPECT_EQ(r.FindMap("Game"), nullptr);
    EXPECT_FALSE(r.ResolveButton("Game", "Pause").IsValid());
    // The invalid handle packs to a value with every bit set, so a failed resolve is also
    // recognisable from its packed form.
    EXPECT_EQ(r.ResolveButton("Game", "Pause").Packed(), ~std::uint64_t(0));
}

TEST(Registry, AddMapAppendsWithoutTouchingTheTables) {
    Registry r;
    // AddMap returns the index of the map it appended, counting 0, 1, 2 in call order.
    EXPECT_EQ(r.AddMap("Game"), 0u);
    EXPECT_EQ(r.AddMap("Drone"), 1u);
    EXPECT_EQ(r.AddMap("Game"), 2u);  // duplicates are appended like any other
    // New maps start enabled and scoped to device groups; GroupRegistry clears deviceGroupScoped
    // to get an unscoped map.
    EXPECT_TRUE(r.maps[1].enabled);
    EXPECT_TRUE(r.maps[1].deviceGroupScoped);
    r.maps[0].actions.push_back(Registry::Button("Pause", "", true));
    r.maps[1].actions.push_back(Registry::Axis1D("Throttle", "", true));
    // Resolve reads only the lookup tables, so actions pushed after the last rebuild stay
    // invisible to it until RebuildLookupTables runs.
    EXPECT_FALSE(r.ResolveButton("Game", "Pause").IsValid());  // tables not rebuilt yet
    r.RebuildLookupTables();
    // The table names the last "Game" (position 2), which has no Pause.
    EXPECT_FALSE(r.ResolveButton("Game", "Pause").IsValid());
    // FindAction searches the lists directly and stops at the first map named "Game" (index 0), so
    // it still finds Pause where Resolve does not.
    EXPECT_EQ(r.FindAction("Game", "Pause"), &r.maps[0].actions[0]);
    // Handles compare as {map index, action index}: Throttle is action 0 of map 1.
    EXPECT_EQ(r.ResolveAxis1D("Drone", "Throttle"), (Axis1DHandle{1, 0}));
}

TEST(Registry, DuplicateNamesFindTheFirstAndResolveTheLast) {
    Registry r;
    r.AddMap("Game");
    r.AddMap("Game");
    r.maps[0].actions.push_back(Registry::Button("Pause", "first", true));
    r.maps[1].actions.push_back(Registry::Button("Pause", "second", true));
    r.maps[1].actions.push_back(Registry::Button("Jump", "", true));
    r.maps[1].actions.push_back(Registry::Button("Fire", "a", true));
    r.maps[1].actions.push_back(Registry::Button("Fire", "b", true));
    r.RebuildLookupTables();
    EXPECT_EQ(r.FindAction("Game", "Pause")->display, "first");
    // With repeated names, Resolve keeps the last match: the Pause in map 1 at index 0, while
    // FindAction returned the one in map 0.
    EXPECT_EQ(r.ResolveButton("Game", "Pause"), (ButtonHandle{1, 0}));
    // Only the second map has Jump: Find looks in the first map alone.
    EXPECT_EQ(r.FindAction("Game", "Jump"), nullptr);
    EXPECT_EQ(r.ResolveButton("Game", "Jump"), (ButtonHandle{1, 1}));
    // Map 1 holds Fire at indices 2 and 3; the handle names 3, the later of the two.
    EXPECT_EQ(r.ResolveButton("Game", "Fire"), (ButtonHandle{1, 3}));
    EXPECT_EQ(r.FindMap("Game"), &r.maps[0]);
    // The const overload of FindAction returns the same element as the mutable one.
    const Registry& cr = r;
    EXPECT_EQ(cr.FindAction("Game", "Pause"), &r.maps[0].actions[0]);
}

TEST(Registry, ResolveChecksTheActionType) {
    Registry r;
    r.AddMap("M");
    // One action of each of the five types, at indices 0 to 4, so each resolver is checked against
    // its own type and against another.
    r.maps[0].actions = {Registry::Button("B", "", true), Registry::Toggle("T", "", true),
                         Registry::Axis1D("A1", "", true), Registry::Axis2D("A2", "", true),
                         Registry::Axis3D("A3", "", true)};
    r.RebuildLookupTables();
    EXPECT_TRUE(r.ResolveButton("M", "B").IsValid());
    // A name that exists with a different type resolves to an invalid handle, never to a handle of
    // the wrong kind.
    EXPECT_FALSE(r.ResolveAxis1D("M", "B").IsValid());
    EXPECT_FALSE(r.ResolveButton("M", "A1").IsValid());
    EXPECT_EQ(r.ResolveToggle("M", "T"), (ToggleHandle{0, 1}));
    EXPECT_EQ(r.ResolveAxis1D("M", "A1"), (Axis1DHandle{0, 2}));
    EXPECT_EQ(r.ResolveAxis2D("M", "A2"), (Axis2DHandle{0, 3}));
    EXPECT_EQ(r.ResolveAxis3D("M", "A3"), (Axis3DHandle{0, 4}));
}

TEST(Registry, StaleTablesResolveOldNamesAndNeverReadOutsideTheLists) {
    Registry r;
    r.AddMap("M");
    r.maps[0].actions.push_back(Registry::Button("Old", "", true));
    r.RebuildLookupTables();
    // Renaming after a rebuild leaves the table keyed by the old name, so "New" misses and "Old"
    // still resolves.
    r.maps[0].actions[0].name = "New";
    EXPECT_FALSE(r.ResolveButton("M", "New").IsValid());
    EXPECT_EQ(r.ResolveButton("M", "Old"), (ButtonHandle{0, 0}));
    // Once the action list or map list shrinks, a stale entry whose indices fall outside the lists
    // gives an invalid handle instead of reading past the end.
    r.maps[0].actions.clear();
    EXPECT_FALSE(r.ResolveButton("M", "Old").IsValid());
    r.maps.clear();
    EXPECT_FALSE(r.ResolveButton("M", "Old").IsValid());
}

TEST(Registry, CopyKeepsTablesAndSharesProcessors) {
    Registry r;
    r.AddMap("M");
    r.maps[0].actions.push_back(Registry::Axis1D("A", "", true));
    r.maps[0].actions[0].processors.push_back(std::make_shared<ScaleProcessor>());
    r.RebuildLookupTables();
    // The copy keeps the lookup tables, so it resolves without a rebuild. Processors are held by
    // shared_ptr, so both registries point at the same ScaleProcessor.
    Registry copy = r;
    EXPECT_EQ(copy.ResolveAxis1D("M", "A"), (Axis1DHandle{0, 0}));
    EXPECT_EQ(copy.maps[0].actions[0].processors[0], r.maps[0].actions[0].processors[0]);
}

// --- Action and leaf factories ---------------------------------------------------------------

TEST(RegistryFactories, ActionsTakeNameDisplayAndType) {
    // With an empty display string the factory uses the name as display, and the description stays
    // empty.
    const ActionDesc a = Registry::Button("Pause", "", true);
    EXPECT_EQ(a.display, "Pause");
    EXPECT_EQ(a.type, ActionType::Button);
    EXPECT_TRUE(a.rebindable);
    EXPECT_TRUE(a.description.empty());
    // A non-empty display is kept as given; toggle edge settings start at zero, and bindings,
    // groups and both processor lists start empty.
    const ActionDesc t = Registry::Toggle("Light", "Lights on", false);
    EXPECT_EQ(t.display, "Lights on");
    EXPECT_EQ(t.type, ActionType::Toggle);
    EXPECT_FALSE(t.rebindable);
    EXPECT_EQ(t.toggleSetOn, 0);
    EXPECT_EQ(t.toggleResetOn, 0);
    EXPECT_TRUE(t.bindings.empty() && t.inputGroups.empty() && t.processors.empty() && t.gameProcessors.empty());
    EXPECT_EQ(Registry::Axis3D("x", "", true).type, ActionType::Axis3D);
}

// Every field of a binding that a test may name, read as text so a table can check them.
std::map<std::string, double> NumericFields(const Binding& b) {
    // Each value is converted to double so integer and float fields fit one map, and a single map
    // comparison checks every field at once.
    return {{"type", double(b.type)},
            {"glfwKey", b.glfwKey},
            {"glfwScanCode", b.glfwScanCode},
            {"glfwMouseButton", b.glfwMouseButton},
            {"gamepadIndex", b.gamepadIndex},
            {"gamepadButton", b.gamepadButton},
            {"gamepadAxis", b.gamepadAxis},
            {"gamepadAxisX", b.gamepadAxisX},
            {"gamepadAxisY", b.gamepadAxisY},
            {"scale", b.scale},
            {"scaleX", b.scaleX},
            {"scaleY", b.scaleY},
            {"joystickId", b.joystickId},
            {"joystickButton", b.joystickButton},
            {"joystickAxis", b.joystickAxis},
            {"joystickAxisX", b.joystickAxisX},
            {"joystickAxisY", b.joystickAxisY},
            {"joystickAxisZ", b.joystickAxisZ},
            {"joystickScale", b.joystickScale},
            {"joystickScaleX", b.joystickScaleX},
            {"joystickScaleY", b.joystickScaleY},
            {"joystickScaleZ", b.joystickScaleZ},
            {"axisToButtonMin", b.axisToButtonMin},
            {"axisToButtonMax", b.axisToButtonMax}};
}

TEST(RegistryFactories, LeavesSetOnlyTheirKindsFields) {
    struct Case {
        const char* label;
        Binding binding;
        std::map<std::string, double> changed;  // fields that differ from the default binding
    };
    // Each case lists only the fields that should differ from Binding{}. KeyButton with -5 and
    // EmptyKeyButton change nothing, EmptyAxis1D only sets type 7. GamepadAxis1D passes gamepad
    // index -1, which is absent from its changed list, so -1 must also be the default.
    const Case cases[] = {
        {"EmptyKeyButton", Registry::EmptyKeyButton("a"), {}},
        {"KeyButton none", Registry::KeyButton("a", -5, KeyboardLayoutMode::ByCharacter), {}},
        {"MouseButton", Registry::MouseButton("a", 2), {{"type", 1}, {"glfwMouseButton", 2}}},
        {"MouseScrollY", Registry::MouseScrollY("a"), {{"type", 2}}},
        {"MouseDeltaX", Registry::MouseDeltaX("a"), {{"type", 3}}},
        {"MouseDeltaY", Registry::MouseDeltaY("a"), {{"type", 4}}},
        {"MouseDelta2D", Registry::MouseDelta2D("a"), {{"type", 5}}},
        {"GamepadButton", Registry::GamepadButton("a", 3, 1), {{"type", 6}, {"gamepadButton", 3}, {"gamepadIndex", 1}}},
        {"GamepadAxis1D", Registry::GamepadAxis1D("a", 2, 0.5f, -1), {{"type", 7}, {"gamepadAxis", 2}, {"scale", 0.5}}},
        {"EmptyAxis1D", Registry::EmptyAxis1D("a"), {{"type", 7}}},
        {"GamepadAxis2D",
         Registry::GamepadAxis2D("a", 0, 1, 2.0f, -1.0f, 0),
         {{"type", 8}, {"gamepadAxisX", 0}, {"gamepadAxisY", 1}, {"scaleX", 2}, {"scaleY", -1}, {"gamepadIndex", 0}}},
        {"JoystickButton", Registry::JoystickButton("a", 7, 3), {{"type", 9}, {"joystickButton", 7}, {"joystickId", 3}}},
        {"JoystickAxis1D",
         Registry::JoystickAxis1D("a", 4, 0.25f, 2),
         {{"type", 10}, {"joystickAxis", 4}, {"joystickScale", 0.25}, {"joystickId", 2}}},
        {"JoystickAxis2D",
         Registry::JoystickAxis2D("a", 1, 2, 3.0f, 4.0f, 5),
         {{"type", 11}, {"joystickAxisX", 1}, {"joystickAxisY", 2}, {"joystickScaleX", 3}, {"joystickScaleY", 4},
          {"joystickId", 5}}},
        {"JoystickAxis3D",
         Registry::JoystickAxis3D("a", 1, 2, 3, 0.5f, 0.25f, 2.0f, 40),  // out of range is stored as is
         {{"type", 12}, {"joystickAxisX", 1}, {"joystickAxisY", 2}, {"joystickAxisZ", 3}, {"joystickScaleX", 0.5},
          {"joystickScaleY", 0.25}, {"joystickScaleZ", 2}, {"joystickId", 40}}},
    };
    const std::map<std::string, double> defaults = NumericFields(Binding{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The expected map starts from the defaults and overlays the case's changes, so a write to
        // any unlisted field fails the comparison.
        std::map<std::string, double> expected = defaults;
        for (const auto& [field, value] : c.changed) expected[field] = value;
        EXPECT_EQ(NumericFields(c.binding), expected);
        EXPECT_EQ(c.binding.action, "a");
        EXPECT_TRUE(c.binding.enabled);
        EXPECT_TRUE(c.binding.children.empty());
        EXPECT_TRUE(c.binding.processors.empty());
        // The axis-to-button flags and the device identity strings are not in NumericFields, so
        // they are checked here on their own.
        EXPECT_FALSE(c.binding.axisToButtonEnabled || c.binding.axisToButtonUseMin || c.binding.axisToButtonUseMax);
        EXPECT_TRUE(c.binding.gamepadGuid.empty() && c.binding.gamepadName.empty() && c.binding.joystickGuid.empty() &&
                    c.binding.joystickName.empty());
    }
    // Both empty factories produce bindings that IsBindingEmpty accepts.
    EXPECT_TRUE(IsBindingEmpty(Registry::EmptyKeyButton("a")));
    EXPECT_TRUE(IsBindingEmpty(Registry::EmptyAxis1D("a")));
}

// A layout the test makes up: key code -> name, scancode = code + 100 for named keys.
class TableLayout : public KeyboardLayout {
public:
    // Maps a key code to the text this layout says the key types.
    std::map<int, std::string> names;
    // Counts Scancode calls; it is mutable because Scancode is const.
    mutable int queries = 0;
    int Scancode(int key) const override {
        ++queries;
        // Key codes 32 to 348 get code + 100 (65 gives 165), anything else -1.
        return key >= 32 && key <= 348 ? key + 100 : -1;
    }
    // The scancode argument is ignored; keys without an entry have no name and yield null.
    const char* KeyName(int key, int) const override {
        const auto it = names.find(key);
        return it == names.end() ? nullptr : it->second.c_str();
    }
};

TEST(RegistryFactories, KeyButtonResolvesPrintableKeysThroughTheLayout) {
    TableLayout azerty;
    // The table reshuffles keys: 81 types "a", 90 types "w", 59 types "m", and keypad key 320
    // types "0" while key 48 types "à".
    azerty.names = {{65, "q"}, {81, "a"}, {87, "z"}, {90, "w"}, {59, "m"}, {77, ","}, {320, "0"}, {48, "à"}};
    struct Case {
        int key;
        KeyboardLayoutMode mode;
        int expectKey;
    };
    // Each case gives the requested key, the mode and the key expected in glfwKey. ByCharacter
    // searches for a key whose name is the requested key's character: 65 ('A') finds 81, whose
    // name is "a".
    const Case cases[] = {
        {65, KeyboardLayoutMode::ByCharacter, 81},                      // 'A' is typed by key 81 here
        {65, KeyboardLayoutMode::ByKeyCode, 65},                        // kept whatever the layout
        {65, KeyboardLayoutMode(2), 81},                                // any other value reads by character
        {87, KeyboardLayoutMode::ByCharacter, 90},
        {77, KeyboardLayoutMode::ByCharacter, 59},                      // lowest key that types 'm'
        {48, KeyboardLayoutMode::ByCharacter, 320},                     // keypad keys count; "à" never matches
        {49, KeyboardLayoutMode::ByCharacter, 49},                      // no key types '1': kept
        {256, KeyboardLayoutMode::ByCharacter, 256},                    // not printable: no search
        {341, KeyboardLayoutMode::ByCharacter, 341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Binding b = Registry::KeyButton("a", c.key, c.mode, azerty);
        EXPECT_EQ(b.type, BindingType::KeyButton);
        EXPECT_EQ(b.glfwKey, c.expectKey);
        // The scancode follows the key that was chosen, so 81 gives 181 and a kept 256 gives 356.
        EXPECT_EQ(b.glfwScanCode, c.expectKey + 100);
    }
    TableLayout qwerty;
    qwerty.names = {{65, "a"}, {200, "a"}};
    // Both the requested key 65 and key 200 type "a" here, and the requested key is kept.
    EXPECT_EQ(Registry::KeyButton("a", 65, KeyboardLayoutMode::ByCharacter, qwerty).glfwKey, 65);

    TableLayout counting;
    // A negative code stays negative and gets scancode -1 without any layout query.
    const Binding none = Registry::KeyButton("a", -1, KeyboardLayoutMode::ByKeyCode, counting);
    EXPECT_EQ(none.glfwKey, -1);
    EXPECT_EQ(none.glfwScanCode, -1);
    EXPECT_EQ(counting.queries, 0);  // a negative code never asks the layout
}

TEST(RegistryFactories, KeyButtonWithoutGlfwKeepsTheCodeWithoutScancode) {
    // Before glfwInit nothing has a scancode or a name: the search finds nothing.
    const Binding b = Registry::KeyButton("a", 65, KeyboardLayoutMode::ByCharacter);
    EXPECT_EQ(b.glfwKey, 65);
    EXPECT_EQ(b.glfwScanCode, -1);
}

// --- Composite factories -----------------------------------------------------------------------

// The tree as a compact text: kind, then key codes of key leaves, children in brackets.
std::string Shape(const Binding& b) {
    // Starts from the numeric BindingType; a key composite over keys 65 and 68 prints as
    // "14[0:65,0:68]".
    std::string text = std::to_string(int(b.type));
    // Only key leaves and 1D gamepad axis leaves carry a code after a colon; other kinds show just
    // their type.
    if (b.type == BindingType::KeyButton) text += ":" + std::to_string(b.glfwKey);
    if (b.type == BindingType::GamepadAxis1D) text += ":" + std::to_string(b.gamepadAxis);
    if (!b.children.empty()) {
        text += "[";
        // Children are joined with commas and recursed, so nested composites give nested brackets.
        for (std::size_t i = 0; i < b.children.size(); ++i) text += (i ? "," : "") + Shape(b.children[i]);
        text += "]";
    }
    return text;
}

bool AllNamed(const Binding& b, const std::string& name) {
    // Every node in the tree must carry the action name, be enabled and have no processors.
    if (b.action != name || !b.enabled || !b.processors.empty()) return false;
    for (const Binding& child : b.children)
        if (!AllNamed(child, name)) return false;
    return true;
}

TEST(RegistryComposites, BuildExactlyTheirTrees) {
    const auto byCode = KeyboardLayoutMode::ByKeyCode;
    struct Case {
        Binding tree;
        const char* shape;
    };
    // ToggleSetReset and CompositeKeyAxis1D both give type 14 over two key leaves left at -1.
    // ButtonFromAxis1D wraps one empty gamepad axis leaf in type 13. The 2D and 3D key composites
    // nest one 1D composite per axis, taking the key codes in pairs.
    const Case cases[] = {
        {Registry::ToggleSetReset("t"), "14[0:-1,0:-1]"},
        {Registry::CompositeKeyAxis1D("t"), "14[0:-1,0:-1]"},
        {Registry::ButtonFromAxis1D("t"), "13[7:-1]"},
        {Registry::KeyCompositeAxis1D("t", 341, 32, byCode), "14[0:341,0:32]"},
        {Registry::KeyCompositeAxis1D("t", -1, 87, byCode), "14[0:-1,0:87]"},
        {Registry::KeyCompositeAxis2D("t", 65, 68, 83, 87, byCode), "15[14[0:65,0:68],14[0:83,0:87]]"},
        {Registry::KeyCompositeAxis3D("t", 1, 2, 3, 4, 5, 6, byCode), "16[14[0:1,0:2],14[0:3,0:4],14[0:5,0:6]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(Shape(c.tree), c.shape);
        EXPECT_TRUE(AllNamed(c.tree, "t"));
    }
    // The two factories produce trees that BindingsEqual treats as equal.
    EXPECT_TRUE(BindingsEqual(Registry::ToggleSetReset("t"), Registry::CompositeKeyAxis1D("t")));
    // IsBindingEmpty also accepts composites whose leaves are all empty.
    EXPECT_TRUE(IsBindingEmpty(Registry::ToggleSetReset("t")));
    EXPECT_TRUE(IsBindingEmpty(Registry::ButtonFromAxis1D("t")));
    // A -1 key leaves the leaf's scancode at -1 as well.
    EXPECT_EQ(Registry::KeyCompositeAxis1D("t", -1, 87, byCode).children[0].glfwScanCode, -1);
}

TEST(RegistryComposites, ButtonFromAxisSetsALowerLimitCondition) {
    const Binding b = Registry::ButtonFromAxis1D("t");
    EXPECT_TRUE(b.axisToButtonEnabled);
    EXPECT_TRUE(b.axisToButtonUseMin);
    EXPECT_FALSE(b.axisToButtonUseMax);
    // Only the lower limit is in use, at 0.5; the maximum keeps 1.0 but its flag stays off.
    EXPECT_EQ(b.axisToButtonMin, 0.5f);
    EXPECT_EQ(b.axisToButtonMax, 1.0f);
    EXPECT_FALSE(b.axisToButtonWasActive);
    // The wrapped gamepad axis leaf keeps gamepad index -1.
    EXPECT_EQ(b.children[0].gamepadIndex, -1);
}

TEST(RegistryComposites, KeyCompositesResolveEachKeyThroughTheLayoutMode) {
    // Outside the printable set 341 is kept; 32 goes through the search, which before glfwInit
    // finds nothing and keeps it.
    const Binding b = Registry::KeyCompositeAxis1D("t", 341, 32, KeyboardLayoutMode::ByCharacter);
    EXPECT_EQ(Shape(b), "14[0:341,0:32]");
}

TEST(RegistryComposites, AxisCompositesCopyChildrenAndShareTheirProcessors) {
    Binding x = Registry::MouseDeltaX("other");
    auto scale = std::make_shared<ScaleProcessor>();
    x.processors.push_back(scale);
    const Binding y = Registry::MouseDeltaY("other");
    // The children keep their own action name "other"; only the top node takes "look".
    const Binding two = Registry::CompositeAxis2D("look", x, y);
    EXPECT_EQ(Shape(two), "15[3,4]");
    EXPECT_EQ(two.action, "look");
    EXPECT_EQ(two.children[0].action, "other");
    EXPECT_EQ(two.children[0].processors[0], scale);

    const Binding three = Registry::CompositeAxis3D("move", x, x, x);
    EXPECT_EQ(Shape(three), "16[3,3,3]");
    EXPECT_EQ(scale.use_count(), 6);  // ours, x's, two's child and three's three children
    // A change through our pointer shows up in the third child of three, so the children share the
    // object rather than holding copies of it.
    scale->scale = 3.0f;
    EXPECT_EQ(static_cast<ScaleProcessor&>(*three.children[2].processors[0]).scale, 3.0f);
    EXPECT_EQ(x.children.size(), 0u);  // the bindings passed in stay unchanged
}

// --- Input groups ----------------------------------------------------------------------------

std::vector<std::string> GroupNames(const ActionDesc& a) {
    // Collects the names in stored order, keeping duplicates and empty names.
    std::vector<std::string> names;
    for (const InputGroupDesc& g : a.inputGroups) names.push_back(g.name);
    return names;
}

InputGroupDesc Group(std::string name, std::vector<Binding> bindings = {}) {
    return InputGroupDesc{std::move(name), std::move(bindings)};
}

// A Button action with one active KeyButton binding in ByKeyCode mode, so the key code stays as
// given and can be found again in copied groups.
ActionDesc ActionWithKey(const std::string& name, int key) {
    ActionDesc a = Registry::Button(name, "", true);
    a.bindings.push_back(Registry::KeyButton(name, key, KeyboardLayoutMode::ByKeyCode));
    return a;
}

TEST(InputGroups, EnsureNormalisesEveryShapeOfGroupList) {
    struct Case {
        std::vector<InputGroupDesc> groups;
        std::vector<std::string> expected;
        bool firstHoldsBindings;  // "default" was created from the active bindings
    };
    // Empty names become "default" in place and get no bindings. Only when no "default" exists
    // afterwards is one put in front, filled from the active bindings. So {"x", "", ""} ends as x,
    // default, default with nothing prepended.
    const Case cases[] = {
        {{}, {"default"}, true},
        {{Group(""), Group("x")}, {"default", "x"}, false},
        {{Group("x")}, {"default", "x"}, true},
        {{Group(""), Group("default")}, {"default", "default"}, false},
        {{Group("x"), Group(""), Group("")}, {"x", "default", "default"}, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh action whose only active binding is key 32, which the
        // first group must hold when it was created.
        ActionDesc a = ActionWithKey("Jump", 32);
        a.inputGroups = c.groups;
        EnsureInputGroups(a);
        EXPECT_EQ(GroupNames(a), c.expected);
        if (c.firstHoldsBindings) {
            ASSERT_EQ(a.inputGroups[0].bindings.size(), 1u);
            EXPECT_EQ(a.inputGroups[0].bindings[0].glfwKey, 32);
        }
    }
}

TEST(InputGroups, FindNormalisesOnlyThroughTheMutableForm) {
    ActionDesc a = ActionWithKey("Jump", 32);
    a.inputGroups = {Group("")};
    const ActionDesc& ca = a;
    // The const form searches the list as stored, so the empty-named group matches "" and nothing
    // matches "default".
    EXPECT_EQ(FindInputGroup(ca, ""), &a.inputGroups[0]);  // const: no normalisation
    EXPECT_EQ(FindInputGroup(ca, "default"), nullptr);
    EXPECT_EQ(FindInputGroup(a, ""), nullptr);  // normalised first: nothing is empty any more
    // After normalisation the same group, at the same position, is found as "default".
    EXPECT_EQ(FindInputGroup(a, "default"), &a.inputGroups[0]);
    // GetOrCreateInputGroup treats "" as "default" and returns the existing group instead of
    // adding one.
    EXPECT_EQ(&GetOrCreateInputGroup(a, ""), &a.inputGroups[0]);
    // A missing name is appended at the end of the list.
    InputGroupDesc& pad = GetOrCreateInputGroup(a, "pad");
    EXPECT_EQ(pad.name, "pad");
    ASSERT_EQ(pad.bindings.size(), 1u);  // starts from the action's bindings
    EXPECT_EQ(GroupNames(a), (std::vector<std::string>{"default", "pad"}));
}

// Two scoped maps and one that is not: the registry-level operations must leave it alone.
Registry GroupRegistry() {
    // Pause goes in Game, Up and Down in Drone, Join in Lobby. Only Join has groups, and Lobby is
    // unscoped, so "lobbyOnly" must never show in registry-wide results.
    Registry r;
    r.AddMap("Game");
    r.AddMap("Drone");
    r.AddMap("Lobby");
    r.maps[2].deviceGroupScoped = false;
    r.maps[0].actions.push_back(ActionWithKey("Pause", 256));
    r.maps[1].actions.push_back(ActionWithKey("Up", 87));
    r.maps[1].actions.push_back(ActionWithKey("Down", 83));
    r.maps[2].actions.push_back(ActionWithKey("Join", 258));
    r.maps[2].actions[0].inputGroups = {Group("default"), Group("lobbyOnly")};
    return r;
}

TEST(InputGroups, ListAndHas) {
    Registry empty;
    // With no maps the list still holds "default", and both "" and "default" count as present.
    EXPECT_EQ(ListInputGroupNames(empty), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(HasInputGroup(empty, ""));
    EXPECT_TRUE(HasInputGroup(empty, "default"));

    Registry r = GroupRegistry();
    EXPECT_EQ(ListInputGroupNames(r), (std::vector<std::string>{"default"}));  // no groups yet
    r.maps[0].actions[0].inputGroups = {Group("p2"), Group(""), Group("p1")};
    r.maps[1].actions[1].inputGroups = {Group("p1"), Group("p3"), Group("p2")};
    // Names appear once each, in order of first sight across maps and actions: p2 from Pause, the
    // empty name as "default", then p1, then p3 from Down.
    EXPECT_EQ(ListInputGroupNames(r), (std::vector<std::string>{"default", "p2", "p1", "p3"}));
    EXPECT_EQ(r.maps[0].actions[0].inputGroups[1].name, "");  // listing reads, never changes
    EXPECT_TRUE(HasInputGroup(r, "p3"));
    EXPECT_FALSE(HasInputGroup(r, "lobbyOnly"));  // only in a map that is not scoped
}

TEST(InputGroups, AddKeepsExistingGroupsAndSkipsUnscopedMaps) {
    Registry r = GroupRegistry();
    ActionDesc& up = r.maps[1].actions[0];
    up.inputGroups = {Group("default"), Group("p1", {Registry::MouseButton("Up", 0)})};
    // "p1" is added to each action in a scoped map that lacks it; Pause also gains "default" from
    // normalisation.
    AddInputGroup(r, "p1");
    EXPECT_EQ(GroupNames(r.maps[0].actions[0]), (std::vector<std::string>{"default", "p1"}));
    EXPECT_TRUE(r.maps[0].actions[0].inputGroups[1].bindings.empty());  // new groups start empty
    EXPECT_EQ(r.maps[1].actions[0].inputGroups[1].bindings.size(), 1u);  // kept as it was
    EXPECT_EQ(GroupNames(r.maps[2].actions[0]), (std::vector<std::string>{"default", "lobbyOnly"}));

    Registry r2 = GroupRegistry();
    AddInputGroup(r2, "");  // "" and "default" only normalise
    EXPECT_EQ(GroupNames(r2.maps[1].actions[1]), (std::vector<std::string>{"default"}));
}

TEST(InputGroups, RemoveRefusesTheDefaultGroupAndUnscopedMaps) {
    Registry r = GroupRegistry();
    // "default" and "" are refused before any action is touched, so Pause's group list stays
    // empty.
    EXPECT_FALSE(RemoveInputGroup(r, "default"));
    EXPECT_FALSE(RemoveInputGroup(r, ""));
    EXPECT_TRUE(r.maps[0].actions[0].inputGroups.empty());  // not even normalised
    // A name found only in an unscoped map counts as absent, and that map is left as it was.
    EXPECT_FALSE(RemoveInputGroup(r, "lobbyOnly"));
    EXPECT_EQ(GroupNames(r.maps[2].actions[0]), (std::vector<std::string>{"default", "lobbyOnly"}));

    AddInputGroup(r, "p1");
    r.maps[1].actions[0].inputGroups.push_back(Group("p1"));  // a duplicate: only the first goes
    // True because at least one group was removed; Up still keeps its second "p1".
    EXPECT_TRUE(RemoveInputGroup(r, "p1"));
    EXPECT_EQ(GroupNames(r.maps[0].actions[0]), (std::vector<std::string>{"default"}));
    EXPECT_EQ(GroupNames(r.maps[1].actions[0]), (std::vector<std::string>{"default", "p1"}));
    // False when no scoped action held the name.
    EXPECT_FALSE(RemoveInputGroup(r, "nothing"));

    ActionDesc lone = ActionWithKey("A", 65);
    lone.inputGroups = {Group("solo")};
    // Normalising gives it "default" in front, so "solo" can then go.
    EXPECT_TRUE(RemoveInputGroup(lone, "solo"));
    EXPECT_FALSE(RemoveInputGroup(lone, "default"));
    ActionDesc single = ActionWithKey("A", 65);
    single.inputGroups = {Group("default")};
    // An action whose only group is "default" has nothing to remove, and its list stays as it was.
    EXPECT_FALSE(RemoveInputGroup(single, "x"));
    EXPECT_EQ(GroupNames(single), (std::vector<std::string>{"default"}));
}

TEST(InputGroups, SyncThenActivateRoundTripsAndSharesProcessors) {
    Registry r = GroupRegistry();
    auto scale = std::make_shared<ScaleProcessor>();
    r.maps[1].actions[0].bindings[0].processors.push_back(scale);
    // Syncing "default" copies each scoped action's active bindings into its "default" group,
    // creating the group where needed. Activating "" then copies them back, since "" stands for
    // "default".
    SyncInputGroupFromActiveBindings(r, "default");
    EXPECT_TRUE(ActivateInputGroup(r, ""));
    const ActionDesc& up = r.maps[1].actions[0];
    ASSERT_EQ(up.bindings.size(), 1u);
    EXPECT_EQ(up.bindings[0].glfwKey, 87);
    ASSERT_EQ(up.inputGroups.size(), 1u);
    EXPECT_TRUE(BindingsEqual(up.inputGroups[0].bindings[0], up.bindings[0]));
    // One processor object seen through the active set and the group.
    EXPECT_EQ(up.bindings[0].processors[0], up.inputGroups[0].bindings[0].processors[0]);
    EXPECT_EQ(up.bindings[0].processors[0], scale);
    // Lobby is unscoped, so neither call changed its one binding or its two groups.
    EXPECT_TRUE(r.maps[2].actions[0].bindings.size() == 1 && r.maps[2].actions[0].inputGroups.size() == 2);
}

TEST(InputGroups, ActivatingAnUnknownGroupEmptiesScopedActionsOnly) {
    Registry r = GroupRegistry();
    // Activating a name no action has still returns true: each scoped action gains an empty "p9"
    // group and its active bindings are replaced by that empty list.
    EXPECT_TRUE(ActivateInputGroup(r, "p9"));
    EXPECT_TRUE(r.maps[0].actions[0].bindings.empty());
    EXPECT_TRUE(r.maps[1].actions[1].bindings.empty());
    EXPECT_EQ(GroupNames(r.maps[0].actions[0]), (std::vector<std::string>{"default", "p9"}));
    EXPECT_EQ(r.maps[0].actions[0].inputGroups[0].bindings.size(), 1u);  // "default" kept them
    EXPECT_EQ(r.maps[2].actions[0].bindings.size(), 1u);

    Registry unscoped;
    unscoped.AddMap("Lobby");
    unscoped.maps[0].deviceGroupScoped = false;
    unscoped.maps[0].actions.push_back(ActionWithKey("Join", 258));
    // With only unscoped maps nothing is activated, so the call returns false and no groups are
    // created.
    EXPECT_FALSE(ActivateInputGroup(unscoped, "default"));
    EXPECT_TRUE(unscoped.maps[0].actions[0].inputGroups.empty());
}

// Marks a binding as the evaluation leaves a held button after some frames.
void Evaluated(Binding& b, std::uint64_t tag) {
    // Fills every field that activation has to either carry over or reset: raw and processed
    // state, the axis-to-button memory, and the evaluation tag and source.
    b.rawState.down = true;
    b.rawState.pressCount = 3;
    b.rawState.heldTime = 1.25;
    b.processedState = b.rawState;
    b.axisToButtonWasActive = true;
    b.evalTag = tag;
    b.evalSource.keyboardMouse = true;
    b.evalSource.windowId = 2;
    b.evalSourceValid = true;
}

bool AtRest(const Binding& b) {
    // Checks the same fields at their zero values; the processed state is checked only through its
    // down flag.
    return !b.rawState.down && b.rawState.pressCount == 0 && b.rawState.heldTime == 0.0 && !b.processedState.down &&
           !b.axisToButtonWasActive && b.evalTag == 0 && b.evalSource.windowId == 0 && !b.evalSourceValid;
}

TEST(InputGroups, ActivationKeepsTheEvaluationStateOfUnchangedNodes) {
    Registry r;
    r.AddMap("Drone");
    ActionDesc throttle = Registry::Axis1D("Throttle", "", true);
    // Two active bindings: a key composite over 341 and 32, and a gamepad axis with scale -1.
    throttle.bindings.push_back(Registry::KeyCompositeAxis1D("Throttle", 341, 32, KeyboardLayoutMode::ByKeyCode));
    throttle.bindings.push_back(Registry::GamepadAxis1D("Throttle", 1, -1.0f, -1));
    r.maps[0].actions.push_back(throttle);
    SyncInputGroupFromActiveBindings(r, "default");

    // A player's group: the same composite but a different positive key, and the axis as is.
    InputGroupDesc& p1 = *FindInputGroup(r.maps[0].actions[0], "default");
    // A copy of "default" with one leaf's key changed, so "p1" differs from it only in that leaf.
    InputGroupDesc changed = p1;
    changed.name = "p1";
    changed.bindings[0].children[1].glfwKey = 69;
    r.maps[0].actions[0].inputGroups.push_back(changed);
    // This first activation puts key 69 in place of 32; the evaluation state is filled in
    // afterwards.
    ASSERT_TRUE(ActivateInputGroup(r, "p1"));

    // Frames pass: the evaluation fills every node.
    std::vector<Binding>& active = r.maps[0].actions[0].bindings;
    // Marks all four nodes of the active list as evaluated with tag 7.
    Evaluated(active[0], 7);
    Evaluated(active[0].children[0], 7);
    Evaluated(active[0].children[1], 7);
    Evaluated(active[1], 7);

    // Activating the same group before every evaluation keeps held times and press counts.
    ASSERT_TRUE(ActivateInputGroup(r, "p1"));
    // Covers both top-level bindings and both leaves of the composite.
    for (const Binding* node : {&active[0], &active[0].children[0], &active[0].children[1], &active[1]}) {
        EXPECT_TRUE(node->rawState.down);
        EXPECT_EQ(node->rawState.pressCount, 3u);
        EXPECT_EQ(node->rawState.heldTime, 1.25);
        EXPECT_EQ(node->evalTag, 7u);
        EXPECT_EQ(node->evalSource.windowId, 2u);
        EXPECT_TRUE(node->evalSourceValid && node->axisToButtonWasActive);
    }

    // Switching to "default": the changed key starts at rest, everything else carries on.
    ASSERT_TRUE(ActivateInputGroup(r, "default"));
    // Only the leaf whose key differs is reset; the parent composite and its other leaf keep their
    // state.
    EXPECT_EQ(active[0].children[1].glfwKey, 32);
    EXPECT_TRUE(AtRest(active[0].children[1]));
    EXPECT_EQ(active[0].children[0].rawState.pressCount, 3u);
    EXPECT_EQ(active[0].rawState.pressCount, 3u);
    EXPECT_EQ(active[1].rawState.pressCount, 3u);

    // A group whose stored copy carries stale state never brings it back for a new node.
    InputGroupDesc& stale = *FindInputGroup(r.maps[0].actions[0], "p1");
    // Adds a third binding to "p1" and gives its stored copy the state of an evaluation with tag
    // 3.
    stale.bindings.push_back(Registry::MouseDeltaY("Throttle"));
    Evaluated(stale.bindings.back(), 3);
    stale.bindings[1].gamepadName = "Other pad";  // another device profile: changed
    ASSERT_TRUE(ActivateInputGroup(r, "p1"));
    ASSERT_EQ(active.size(), 3u);
    // The changed gamepad axis and the new binding both start at rest: neither the stored group
    // copy nor the previous active node passes its state on.
    EXPECT_TRUE(AtRest(active[1]));
    EXPECT_TRUE(AtRest(active[2]));
}

}  // namespace
