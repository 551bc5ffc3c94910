// The game's text HUD and developer interface: the per-player flight HUD (four corner panels and
// the frame statistics), the end messages, the controls table of current bindings, the loading
// overlay over the splash poster, and the lobby window's developer UI pass with the telemetry
// window.
//
// Index
//   [SECTION] Text helpers
//   [SECTION] Flight HUD
//   [SECTION] End messages
//   [SECTION] Controls table
//   [SECTION] Loading overlay
//   [SECTION] Developer UI pass
//
// Everything draws through the game's one HudTextRenderer in window pixels (origin top left,
// y down). Panel texts are formatted at most five times per second of game time and cached in
// the slot; the controls table keeps its lines until the registry or the keyboard layout changes,
// which it checks on every call so edits show at once.

#include "game/FlitterwingGame.h"
#include "game/FlitterwingGame_Hud.h"

#include <GL/glew.h>
#include <btBulletDynamicsCommon.h>
#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>

#include "engine/GLContext.h"
#include "engine/input/BindingText.h"
#include "engine/input/BindingUtils.h"
#include "engine/input/Labels.h"
#include "game/BodyPose.h"

namespace Flitterwing {

using Slot = FlitterwingGame::DronePlayerState;
namespace ic = Glimmerstack::modules::inputCore;

namespace {
constexpr double kDegreesPerRadian = 57.295779513082323;
// The nose's horizontal length below which it counts as vertical: about 0.0006 degrees, a
// hundred times the direction a float quaternion can resolve.
constexpr double kVerticalNoseHorizontal = 1e-5;
// An upside-down drone reads +180 roll, never -180: a bank that would print as -180.0 at the
// HUD's one decimal is folded over to +180, so the reading does not flicker between the two
// while the drone rocks about the inverted position. Roll lies in (-179.95, 180.05).
constexpr double kRollFoldDegrees = 0.05;
}  // namespace

// [SECTION] Text helpers -----------------------------------------------------------------------------

std::string FormatFloat(double v, int decimals) {
    // As a stream writes it with std::fixed, without building one: HUD numbers stay within the
    // string's own buffer.
    const int precision = std::max(0, decimals);
    char buffer[64];
    std::string text;
    if (const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
        r.ec == std::errc()) {
        text.assign(buffer, r.ptr);
    } else {
        text.resize(320 + static_cast<std::size_t>(precision));
        text.resize(static_cast<std::size_t>(
            std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed, precision).ptr -
            text.data()));
    }
    // A value that rounds to zero is zero: a drone at rest must not read "-0.00".
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

std::string FormatFixedWidth(double v, int width, int decimals) {
    std::string text = FormatFloat(v, decimals);
    if (text.size() < static_cast<std::size_t>(std::max(0, width))) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

std::string FitHudValue(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

AttitudeDegrees ComputeAttitudeDegrees(const glm::quat& orientation) {
    // Double precision: near a vertical nose the roll is the ratio of two small numbers.
    const glm::dquat raw(orientation);
    const double length = glm::length(raw);
    const glm::dquat q = std::isfinite(length) && length > 0.0 ? raw / length : glm::dquat(1.0, 0.0, 0.0, 0.0);
    const glm::dvec3 forward = q * glm::dvec3(0.0, 0.0, 1.0);
    const glm::dvec3 up = q * glm::dvec3(0.0, 1.0, 0.0);
    const glm::dvec3 right = q * glm::dvec3(1.0, 0.0, 0.0);
    AttitudeDegrees a;
    double heading = std::atan2(forward.x, forward.z) * kDegreesPerRadian;
    if (heading < 0.0) heading += 360.0;
    a.heading = static_cast<float>(heading);
    // The nose's elevation: positive above the horizon.
    a.pitch = static_cast<float>(std::asin(std::clamp(forward.y, -1.0, 1.0)) * kDegreesPerRadian);
    // Both the right and the up axis lose their height as the nose nears the vertical, where a
    // bank about the nose has no horizon to be measured against: it reads 0 there.
    if (std::hypot(forward.x, forward.z) < kVerticalNoseHorizontal) return a;
    double roll = std::atan2(right.y, up.y) * kDegreesPerRadian;
    if (roll <= -180.0 + kRollFoldDegrees) roll += 360.0;
    a.roll = static_cast<float>(roll);
    return a;
}

void AlignedSpan(float anchor, float size, int align, float& begin, float& end) {
    switch (align) {
        case 0: begin = anchor; end = anchor + size; break;
        case 1: begin = anchor - size * 0.5f; end = anchor + size * 0.5f; break;
        case 2: begin = anchor - size; end = anchor; break;
        default: begin = end = anchor; break;
    }
}

float EndMessagePixelSize(float basePixelSize, float measuredWidth, float maxWidth) {
    if (!(measuredWidth > maxWidth && measuredWidth > 1.0f)) return basePixelSize;
    const float fitted = std::max(kEndMessageMinPixelSize, basePixelSize * maxWidth / measuredWidth);
    // Every size drawn costs a font face, its sample glyphs and atlas pages for the rest of the
    // run, so the size steps down a fixed ladder instead of following the window width. Each rung
    // is the one above divided by 1.25 and rounded up, so no two rungs are more than a step apart.
    float size = std::ceil(basePixelSize);
    while (size > fitted && size > kEndMessageMinPixelSize) size = std::ceil(size / kEndMessageSizeStep);
    return std::max(kEndMessageMinPixelSize, size);
}

// [SECTION] Flight HUD --------------------------------------------------------------------------------------

void FlitterwingGame::InitFpsHud() { hud.Init(); }

void FlitterwingGame::DestroyFpsHud() { hud.Destroy(); }

void FlitterwingGame::UpdateFpsHud(double dt) {
    if (hud.AddFrame(dt, static_cast<int>(fixedStepCounter))) fixedStepCounter = 0;
}

namespace {
std::string NextGoalDistanceText(const Slot& slot) {
    for (const GoalBox& goal : slot.goals.boxes) {
        if (goal.state != GoalState::Completed) {
            return FormatFloat(glm::length(slot.cachedPosition - goal.center), 2) + " m";
        }
    }
    return "none";
}

// The ASSIST values are as wide as the longest mode name (at least 12), so no mode is cut and
// the panel keeps its width whichever modes are on.
std::size_t AssistValueWidth() {
    std::size_t width = 12;
    for (int mode = -1; mode <= 4; ++mode) {
        width = std::max({width, std::strlen(FlitterwingGame::BalanceModeName(mode)),
                          std::strlen(FlitterwingGame::HoverModeName(mode))});
    }
    return width;
}

glm::vec3 BodyVelocity(const Slot& slot) {
    if (!slot.drone.body()) return glm::vec3(0.0f);
    const btVector3& v = slot.drone.body()->getLinearVelocity();
    return {v.x(), v.y(), v.z()};
}
}  // namespace

void FlitterwingGame::RebuildHudPanelTexts(Slot& slot) const {
    const auto F = [](double v, int n, int d) { return FormatFixedWidth(v, n, d); };
    const float ground = RaycastGroundDistance(slot.cachedPosition, groundRay);
    const AttitudeDegrees attitude = ComputeAttitudeDegrees(slot.cachedRotation);
    const FlightTelemetry& t = slot.flightTelemetry;

    // Written over the slot's texts, whose storage stays: a refresh allocates nothing.
    AssignConcat(slot.hudTextCache[0], "FLIGHT\nALT ", F(slot.cachedPosition.y, 8, 2), " m  \nAGL ",
                 Fitted(ground >= 0.0f ? FormatFloat(ground, 2) + " m" : "n/a", 11), "\nVEL ",
                 F(glm::length(BodyVelocity(slot)), 8, 2), " m/s\nHDG ", F(attitude.heading, 8, 0),
                 " deg");

    std::string target = "--";
    if (slot.hoverMode == HoverGround) target = FormatFloat(slot.hoverGroundTarget, 2) + " m AGL";
    if (slot.hoverMode == HoverWorld) target = FormatFloat(slot.hoverWorldTarget, 2) + " m";
    const std::size_t valueWidth = std::max(AssistValueWidth(), target.size());
    AssignConcat(slot.hudTextCache[1], "ASSIST\nBAL ", Fitted(BalanceModeName(slot.balanceMode), valueWidth),
                 "\nHOV ", Fitted(HoverModeName(slot.hoverMode), valueWidth), "\nTGT ",
                 Fitted(target, valueWidth), "\nPNK ",
                 Fitted(slot.panicBrakeHeld ? "held" : "off", valueWidth));

    const bool playerThrottle = slot.hoverMode == HoverNone && !slot.panicBrakeHeld;
    // Each row: the command after assists, then the player's part (U) and the assist's (A), each
    // after one space and as it is: a field padded to five left no room once a sign filled it.
    const auto U = [](double v) { return FormatFloat(v, 2); };
    AssignConcat(slot.hudTextCache[2], "THR ", F(t.appliedThrottle, 5, 2), " U ", U(playerThrottle ? slot.throttle : 0.0),
                 " A ", U(playerThrottle ? 0.0 : t.hoverThrottle), "\nPIT ", F(t.appliedPitch, 5, 2), " U ",
                 U(slot.pitch), " A ", U(t.pitchAssist), "\nROL ", F(t.appliedRoll, 5, 2), " U ", U(slot.roll), " A ",
                 U(t.rollAssist), "\nYAW ", F(t.appliedYaw, 5, 2), " U ", U(slot.yaw), " A ", U(0.0), "\nHSH ",
                 F(slot.hoverHeightShift, 5, 2));

    AssignConcat(slot.hudTextCache[3], "STATUS\nGOAL ", Fitted(NextGoalDistanceText(slot), 11), "\nPCH  ",
                 F(attitude.pitch, 7, 1), " deg\nROL  ", F(attitude.roll, 7, 1), " deg\nFPS  ",
                 F(hud.Statistics().Fps(), 7, 1), "\nUPS  ", F(hud.Statistics().Ups(), 7, 1));
}

void FlitterwingGame::RenderFpsHud(int w, int h, const ic::System& system, bool showControls) {
    if (w <= 0 || h <= 0) return;
    const FlightHud::Frame frame(hud, w, h);
    if (!frame.IsOpen()) return;
    Slot& slot = ActivePlayer();
    if (slot.hudTextNextRefresh < 0.0 || gameTime >= slot.hudTextNextRefresh) {
        RebuildHudPanelTexts(slot);
        slot.hudTextNextRefresh = gameTime + 0.2;
    }
    hud.DrawPanels(slot.hudTextCache, slot.hudTextLayouts, w, h);
    if (showControls) RenderButtonMappingsHud(w, h, system);
    hud.DrawEndMessage(BuildEndMessageText(), slot.endState == 2, w, h);
}

std::string FlitterwingGame::BuildFpsHudText() const {
    const Slot& slot = ActivePlayer();
    const float ground = RaycastGroundDistance(slot.cachedPosition, groundRay);
    const glm::vec3 v = BodyVelocity(slot);
    const AttitudeDegrees a = ComputeAttitudeDegrees(slot.cachedRotation);
    const FlightTelemetry& t = slot.flightTelemetry;
    std::string hover = HoverModeName(slot.hoverMode);
    if (slot.hoverMode == HoverGround) hover += "  target: " + FormatFloat(slot.hoverGroundTarget, 2) + " m AGL";
    if (slot.hoverMode == HoverWorld) hover += "  target: " + FormatFloat(slot.hoverWorldTarget, 2) + " m";
    const std::string throttleSource =
        slot.panicBrakeHeld ? "panic hover" : (slot.hoverMode != HoverNone ? HoverModeName(slot.hoverMode) : "none");
    const std::string tiltSource = slot.panicBrakeHeld
                                       ? "panic brake"
                                       : (slot.balanceMode != BalanceNone ? BalanceModeName(slot.balanceMode) : "none");
    const bool playerThrottle = slot.hoverMode == HoverNone && !slot.panicBrakeHeld;
    std::string out;
    out += "FPS avg 5s: " + FormatFloat(hud.Statistics().Fps(), 1) + " | UPS avg 5s: " + FormatFloat(hud.Statistics().Ups(), 1) + "\n";
    out += "Height: " + FormatFloat(slot.cachedPosition.y, 2) + " m\n";
    out += "Height above ground: " + (ground >= 0.0f ? FormatFloat(ground, 2) + " m" : std::string("n/a")) + "\n";
    out += "Velocity: " + FormatFloat(glm::length(v), 2) + " m/s  H: " + FormatFloat(std::sqrt(v.x * v.x + v.z * v.z), 2) +
           "  V: " + FormatFloat(v.y, 2) + "\n";
    out += "Direction: " + FormatFloat(a.heading, 0) + " deg\n";
    out += "Pitch/Yaw/Roll: " + FormatFloat(a.pitch, 1) + " / " + FormatFloat(a.heading, 1) + " / " +
           FormatFloat(a.roll, 1) + " deg\n";
    const std::string goal = NextGoalDistanceText(slot);
    out += "Next goal distance: " + goal + "\n";
    out += std::string("Balance: ") + BalanceModeName(slot.balanceMode) + "\n";
    out += "Hover: " + hover + "\n";
    out += std::string("Panic: ") + (slot.panicBrakeHeld ? "held" : "off") + "\n";
    out += "Throttle input: " + FormatFloat(t.appliedThrottle, 2) + " = player " +
           FormatFloat(playerThrottle ? slot.throttle : 0.0f, 2) + " + " + throttleSource + " " +
           FormatFloat(playerThrottle ? 0.0f : t.hoverThrottle, 2) + "\n";
    out += "Pitch input: " + FormatFloat(t.appliedPitch, 2) + " = player " + FormatFloat(slot.pitch, 2) + " + " +
           tiltSource + " " + FormatFloat(t.pitchAssist, 2) + "\n";
    out += "Roll input: " + FormatFloat(t.appliedRoll, 2) + " = player " + FormatFloat(slot.roll, 2) + " + " +
           tiltSource + " " + FormatFloat(t.rollAssist, 2) + "\n";
    out += "Yaw input: " + FormatFloat(t.appliedYaw, 2) + " = player " + FormatFloat(slot.yaw, 2) + " + none 0.00";
    return out;
}

void FlitterwingGame::RenderHudText(std::string_view text, Glimmerstack::font::TextStyle style, float x, float y) {
    hud.DrawText(text, style, x, y);
}

// [SECTION] End messages ------------------------------------------------------------------------------------

void FlitterwingGame::EvaluateEndMessages() {
    Slot& slot = ActivePlayer();
    if (!slot.goals.boxes.empty() && slot.goals.boxes.back().state == GoalState::Completed) {
        slot.endState = 1;
    } else if (slot.endState == 0 && (slot.lostBelowMapPose || IsDroneUpsideDownGrounded())) {
        slot.endState = 2;
    }
}

bool FlitterwingGame::IsDroneUpsideDownGrounded() const {
    const Slot& slot = ActivePlayer();
    if (!slot.drone.body() || !flightWorld.mapRigidBody() || !flightWorld.physicsWorld()) return false;
    const btTransform transform = BodyWorldTransform(*slot.drone.body());
    const btVector3 up = transform.getBasis() * btVector3(0.0f, 1.0f, 0.0f);
    if (up.y() > -0.55f) return false;
    if (slot.drone.body()->getLinearVelocity().length() > 0.6f) return false;
    if (slot.drone.body()->getAngularVelocity().length() > 1.2f) return false;
    const btDispatcher* dispatcher = flightWorld.physicsWorld()->getDispatcher();
    if (!dispatcher) return false;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = const_cast<btDispatcher*>(dispatcher)->getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        const bool pair = (a == slot.drone.body() && b == flightWorld.mapRigidBody()) ||
                          (a == flightWorld.mapRigidBody() && b == slot.drone.body());
        if (!pair) continue;
        for (int p = 0; p < std::min(manifold->getNumContacts(), 4); ++p) {
            if (manifold->getContactPoint(p).getDistance() <= 0.02f) return true;
        }
    }
    return false;
}

std::string FlitterwingGame::BuildEndMessageText() const {
    switch (ActivePlayer().endState) {
        case 1: return "You can indeed Flitterwing!";
        case 2: return "You Crashed!";
        default: return {};
    }
}

void FlitterwingGame::ClearEndMessage() { ActivePlayer().endState = 0; }

// [SECTION] Controls table ------------------------------------------------------------------------------------

namespace {
bool Counted(const ic::Binding& b) { return b.enabled && !ic::IsBindingEmpty(b); }
bool IsCompositeType(int type) { return type >= 13 && type <= 16; }
}  // namespace

int BindingColumn(const ic::Binding& binding) {
    const int type = static_cast<int>(binding.type);
    if ((type >= 0 && type <= 5) || type == 14) return 0;
    if (type >= 9 && type <= 12) return 1;
    if (type >= 6 && type <= 8) return 2;
    int candidate = -1;
    for (const ic::Binding& child : binding.children) {
        if (!Counted(child)) continue;
        const int column = BindingColumn(child);
        if (column == 3) return 3;
        if (candidate < 0) {
            candidate = column;
        } else if (column != candidate) {
            return 3;
        }
    }
    return candidate < 0 ? 3 : candidate;
}

std::string StripKnownPrefix(std::string text, std::string_view prefix) {
    if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return text;
}

std::string CompositeAxisLabel(const ic::Binding& binding, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < binding.children.size(); ++i) {
        if (i > 0) out += separator;
        out += BindingLabel(binding.children[i]);
    }
    return out;
}

std::string BindingLabel(const ic::Binding& binding) {
    if (!Counted(binding)) return "Unbound";
    using T = ic::BindingType;
    switch (binding.type) {
        case T::KeyButton: return Glimmerstack::modules::inputCore::KeyName(binding.glfwKey, binding.glfwScanCode);
        case T::MouseButton: return StripKnownPrefix(ic::BindingToString(binding), "Mouse ");
        case T::MouseScrollY:
        case T::MouseDeltaX:
        case T::MouseDeltaY:
        case T::MouseDelta2D: return ic::BindingToString(binding);
        case T::GamepadButton: return StripKnownPrefix(ic::BindingToString(binding), "Gamepad Button ");
        case T::GamepadAxis1D: return StripKnownPrefix(ic::BindingToString(binding), "Gamepad Axis ");
        case T::GamepadAxis2D: return StripKnownPrefix(ic::BindingToString(binding), "Gamepad ");
        case T::JoystickButton:
        case T::JoystickAxis1D:
        case T::JoystickAxis2D:
        case T::JoystickAxis3D: return StripKnownPrefix(ic::BindingToString(binding), "Joystick ");
        case T::ButtonFromAxis1D: return binding.children.empty() ? "Unbound" : BindingLabel(binding.children[0]);
        case T::CompositeKeyAxis1D: return CompositeAxisLabel(binding, " / ");
        case T::CompositeAxis2D:
        case T::CompositeAxis3D: return CompositeAxisLabel(binding, ", ");
        default: return ic::BindingToString(binding);
    }
}

void AddBindingToTableEntry(const ic::Binding& binding, MappingTableEntry& entry, bool nested) {
    if (!Counted(binding)) return;
    if (!binding.children.empty() && (nested || IsCompositeType(static_cast<int>(binding.type)))) {
        for (const ic::Binding& child : binding.children) AddBindingToTableEntry(child, entry, true);
        return;
    }
    const int column = BindingColumn(binding);
    if (column == 3) {
        for (const ic::Binding& child : binding.children) AddBindingToTableEntry(child, entry, true);
        return;
    }
    entry.columns[static_cast<std::size_t>(column)].push_back(BindingLabel(binding));
}

namespace {
// The section of the lobby's actions that act whichever window has the keyboard (quit, pause,
// lobby window, developer interface): filed under the lobby, a player would not look for them
// in the player's own window.
constexpr const char* kEveryWindowTitle = "[Any window]";

MappingTableEntry TitleEntry(std::string label) {
    MappingTableEntry title;
    title.kind = 1;
    title.label = std::move(label);
    return title;
}

MappingTableEntry ActionEntry(const ic::ActionDesc& action) {
    MappingTableEntry row;
    row.kind = 2;
    row.label = action.display.empty() ? action.name : action.display;
    for (const ic::Binding& binding : action.bindings) AddBindingToTableEntry(binding, row, false);
    return row;
}
}  // namespace

std::vector<MappingTableEntry> BuildMappingTableEntries(const ic::Registry& registry) {
    std::vector<MappingTableEntry> entries;
    MappingTableEntry header;
    header.kind = 0;
    header.label = "input";
    header.columns = {std::vector<std::string>{"keyboard"}, {"joystick"}, {"controller"}};
    entries.push_back(header);
    for (const ic::MapDesc& map : registry.maps) {
        // A map's actions that act from every window come first, under their own title; the
        // rest follow under the map's. A section without actions has no title.
        for (const bool everyWindow : {true, false}) {
            bool titled = false;
            for (const ic::ActionDesc& action : map.actions) {
                if (DroneInput::ActsFromEveryWindow(map.name, action.name) != everyWindow) continue;
                if (!titled) entries.push_back(TitleEntry(everyWindow ? kEveryWindowTitle : "[" + map.name + "]"));
                titled = true;
                entries.push_back(ActionEntry(action));
            }
        }
    }
    return entries;
}

namespace {
bool IsBreakChar(char c) { return c == ' ' || c == ',' || c == '/' || c == ';' || c == '|'; }
bool IsSkippedChar(char c) { return c == ' ' || c == ',' || c == '/' || c == '|'; }
}  // namespace

std::vector<std::string> WrapCellText(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    if (width == 0 || text.empty()) return {std::string()};
    std::size_t start = 0;
    while (start < text.size()) {
        if (text.size() - start <= width) {
            lines.push_back(text.substr(start));
            break;
        }
        std::size_t next = start + width;
        std::size_t lineEnd = next;
        for (std::size_t k = std::min(start + width, text.size() - 1) + 1; k-- > 0;) {
            if (IsBreakChar(text[k])) {
                if (k > start + width / 3) {
                    lineEnd = k;
                    next = k;
                }
                break;
            }
        }
        std::string line = text.substr(start, lineEnd - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        while (next < text.size() && IsSkippedChar(text[next])) ++next;
        start = next;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::vector<std::string> WrapBindings(const std::vector<std::string>& labels, std::size_t width) {
    std::vector<std::string> lines;
    for (const std::string& label : labels) {
        for (std::string& line : WrapCellText(label, width)) lines.push_back(std::move(line));
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::vector<MappingVisualLine> BuildMappingVisualLines(const std::vector<MappingTableEntry>& entries) {
    static constexpr std::size_t widths[4] = {22, 22, 27, 22};
    std::vector<MappingVisualLine> lines;
    for (const MappingTableEntry& entry : entries) {
        if (entry.kind == 1) {
            MappingVisualLine line;
            line.kind = 1;
            line.cells[0] = FitHudValue(entry.label, 22);
            lines.push_back(std::move(line));
            continue;
        }
        const std::vector<std::string> cells[4] = {WrapCellText(entry.label, 22), WrapBindings(entry.columns[0], 22),
                                                   WrapBindings(entry.columns[1], 27),
                                                   WrapBindings(entry.columns[2], 22)};
        std::size_t n = 0;
        for (const auto& c : cells) n = std::max(n, c.size());
        for (std::size_t i = 0; i < n; ++i) {
            MappingVisualLine line;
            line.kind = entry.kind;
            for (int j = 0; j < 4; ++j) {
                line.cells[static_cast<std::size_t>(j)] =
                    FitHudValue(i < cells[j].size() ? cells[j][i] : std::string(), widths[j]);
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

namespace {
constexpr std::array<float, 4> kTableCells{22.0f, 22.0f, 27.0f, 22.0f};
constexpr float kTableMinPixelSize = 11.0f;
// Device columns in the order they give way: raw joysticks are the rarest device.
constexpr std::array<std::size_t, 3> kTableDropOrder{2, 3, 1};
}  // namespace

float ControlsTableGap(float pixelSize) { return std::max(14.0f, 0.95f * pixelSize); }

float ControlsTableWidth(const std::array<bool, 4>& shown, float cellWidth, float gap) {
    float width = 0.0f;
    int columns = 0;
    for (std::size_t j = 0; j < shown.size(); ++j) {
        if (!shown[j]) continue;
        width += kTableCells[j] * cellWidth;
        ++columns;
    }
    return width + static_cast<float>(std::max(0, columns - 1)) * gap;
}

std::array<float, 4> ControlsTableColumnX(const std::array<bool, 4>& shown, float left, float cellWidth, float gap) {
    std::array<float, 4> columnX{};
    for (std::size_t j = 0; j < columnX.size(); ++j) {
        columnX[j] = left;
        if (shown[j]) left += kTableCells[j] * cellWidth + gap;
    }
    return columnX;
}

ControlsTableFit FitControlsTable(float pixelSize, float maxWidth, float boxWidth,
                                  const std::function<float(float)>& cellWidthAt) {
    ControlsTableFit fit;
    for (std::size_t dropped = 0;; ++dropped) {
        fit.pixelSize = pixelSize;
        float width = ControlsTableWidth(fit.shown, cellWidthAt(fit.pixelSize), ControlsTableGap(fit.pixelSize));
        // Cell widths are whole pixels, so a proportional step can fall short: each further step
        // takes at least one pixel off until the floor.
        while (width > maxWidth && fit.pixelSize > kTableMinPixelSize) {
            const float proportional = maxWidth / std::max(1.0f, width) * fit.pixelSize;
            fit.pixelSize = std::max(kTableMinPixelSize, std::min(proportional, std::round(fit.pixelSize) - 1.0f));
            width = ControlsTableWidth(fit.shown, cellWidthAt(fit.pixelSize), ControlsTableGap(fit.pixelSize));
        }
        if (width <= std::max(maxWidth, boxWidth) || dropped == kTableDropOrder.size()) return fit;
        fit.shown[kTableDropOrder[dropped]] = false;
    }
}

int ScrollControlsTable(int scroll, int lines, int visible, double wheel) {
    const int range = lines - visible;
    if (range <= 0) return 0;
    // Clamped before the conversion to int: a wheel value of any size must stay in range; NaN moves nothing.
    double step = std::round(3.0 * wheel);
    if (std::isnan(step)) step = 0.0;
    const double moved = std::clamp(static_cast<double>(scroll) - step, 0.0, static_cast<double>(range));
    return static_cast<int>(moved);
}

void FlitterwingGame::RenderButtonMappingsHud(int w, int h, const ic::System& system) {
    hud.DrawControlsTable(w, h, system.registry, droneInput.rawFrame.keyboardMouse.scrollDeltaY);
}

// [SECTION] Loading overlay -------------------------------------------------------------------------------------

float FlitterwingGame::LoadingProgress() const {
    const float p = previewActive ? previewLoadProgress : mapBuildProgress;
    return std::isnan(p) ? 0.0f : std::min(1.0f, std::max(0.0f, p));
}

std::string FlitterwingGame::BuildLoadingProgressText() const {
    return "Loading " + std::to_string(static_cast<int>(std::roundf(LoadingProgress() * 100.0f))) + "%";
}

std::string FlitterwingGame::BuildLoadingDetailText() const {
    if (previewActive) return "Preview mode";
    return loadingDetailText.empty() ? "Preparing" : loadingDetailText;
}

float FlitterwingGame::ScaleSplashFontPx(float px, int width, int height) const {
    if (width <= 0 || height <= 0) return px;
    return std::max(12.0f, px * std::min(static_cast<float>(height) / 1800.0f, static_cast<float>(width) / 2880.0f));
}

void FlitterwingGame::RenderLoadingShapeQuad(const std::array<glm::vec2, 4>& corners, const glm::vec4& color,
                                             int width, int height) {
    hud.DrawLoadingQuad(corners, color, width, height);
}

void FlitterwingGame::RenderLoadingProgressText(int width, int height) {
    if (width <= 0 || height <= 0) return;
    hud.DrawLoadingText(BuildLoadingProgressText(),
                        ScaleSplashFontPx(std::max(1.0f, splashProgressTextSize), width, height),
                        splashProgressTextColor, splashProgressTextPos, width, height);
}

void FlitterwingGame::RenderLoadingDetailText(int width, int height) {
    if (width <= 0 || height <= 0) return;
    hud.DrawLoadingText(BuildLoadingDetailText(),
                        ScaleSplashFontPx(std::max(1.0f, splashDetailTextSize), width, height),
                        splashDetailTextColor, splashDetailTextPos, width, height);
}

void FlitterwingGame::RenderLoadingBarOverlay(int width, int height) {
    if (!(mapBuildActive || previewActive) || width < 1 || height < 1) return;
    const Glimmerstack::ScopedGlState saved;
    Glimmerstack::packages::hudText::HudTextRenderer::ApplyDrawState(width, height);
    if (const FlightHud::Frame frame(hud, width, height); frame.IsOpen()) {
        const auto quad = [](const glm::vec2 (&c)[4]) { return std::array<glm::vec2, 4>{c[0], c[1], c[2], c[3]}; };
        RenderLoadingShapeQuad(quad(splashBlackCorners), splashBlackColor, width, height);
        RenderLoadingShapeQuad(quad(splashRedCorners), splashRedColor, width, height);
        const float p = LoadingProgress();
        if (p > 0.0f) {
            const glm::vec2* W = splashWhiteCorners;
            RenderLoadingShapeQuad({W[0], W[0] + p * (W[1] - W[0]), W[3] + p * (W[2] - W[3]), W[3]}, splashWhiteColor,
                                   width, height);
        }
        RenderLoadingProgressText(width, height);
        RenderLoadingDetailText(width, height);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
}

// [SECTION] Developer UI pass ------------------------------------------------------------------------------------

void FlitterwingGame::DrawUi(Glimmerstack::Engine& engine) {
    if (!uiVisible) return;
    menuBar.Draw();
    // The editor edits the global system in place; everything the game derived from it (action
    // handles, the lobby copy, every player's copy) is refreshed once per frame with edits.
    // Only a capture sees the lobby window's input that the game withheld.
    const bool capturing = inputEditor.IsListeningForInput();
    inputEditor.Draw(engine.GlobalInputSystem(), capturing ? captureFrame : droneInput.rawFrame,
                     &engine.InputState(lobbyWindow),
                     [this, &engine] { RefreshMultiplayerRuntime(engine.GlobalInputSystem()); });
    tuningPage.Draw();
    if (showTelemetryHud && !playerSlots.empty()) DrawTelemetryHud();
}

void FlitterwingGame::DrawTelemetryHud() {
    const Slot& slot = ActivePlayer();
    ImGui::SetNextWindowSize(ImVec2(360.0f, 0.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Drone HUD");
    const char* camera = slot.cameraMode == OrbitFollow ? "Orbit Follow" : slot.cameraMode == DebugFly ? "Debug Fly"
                                                                                                       : "Mounted";
    ImGui::Text("Camera Mode: %s", camera);
    ImGui::Text("Balance Mode: %s", BalanceModeDisplayName());
    ImGui::Text("Hover Mode: %s", HoverModeDisplayName());
    ImGui::Text("Throttle: %.3f", static_cast<double>(slot.throttle));
    ImGui::Text("Pitch:    %.3f", static_cast<double>(slot.pitch));
    ImGui::Text("Roll:     %.3f", static_cast<double>(slot.roll));
    ImGui::Text("Yaw:      %.3f", static_cast<double>(slot.yaw));
    ImGui::Separator();
    ImGui::Text("LF: %.3f", static_cast<double>(slot.rotorThrusts[0]));
    ImGui::Text("RF: %.3f", static_cast<double>(slot.rotorThrusts[1]));
    ImGui::Text("LB: %.3f", static_cast<double>(slot.rotorThrusts[2]));
    ImGui::Text("RB: %.3f", static_cast<double>(slot.rotorThrusts[3]));
    ImGui::End();
}

}  // namespace Flitterwing
