#pragma once
// Text helpers of the game's HUD: number formatting, fixed-width cells, HUD statistics,
// attitude angles and the controls table's rows, labels and wrapping. Pure functions (no GL),
// shared by the HUD source and its tests.

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Registry.h"

namespace Flitterwing {

std::string FormatFloat(double v, int decimals);
// A piece of a HUD text as FitHudValue gives it (cut, or padded with spaces, to exactly `width`
// bytes) without a string of its own.
struct FittedPiece {
    std::string_view text;
    std::size_t width = 0;
};
inline FittedPiece Fitted(std::string_view text, std::size_t width) { return {text, width}; }
inline void AppendPiece(std::string& out, std::string_view piece) { out.append(piece); }
inline void AppendPiece(std::string& out, const FittedPiece& piece) {
    const std::string_view kept = piece.text.substr(0, piece.width);
    out.append(kept);
    out.append(piece.width - kept.size(), ' ');
}
// Writes the pieces (texts, numbers already formatted, fitted pieces) one after another over
// `out`, whose storage is kept: a HUD text rebuilt in place allocates nothing once it has reached
// its length.
template <typename... Pieces>
void AssignConcat(std::string& out, const Pieces&... pieces) {
    out.clear();
    (AppendPiece(out, pieces), ...);
}
std::string FormatFixedWidth(double v, int width, int decimals);
// Exactly `width` bytes: cut, or padded with spaces on the right.
std::string FitHudValue(std::string text, std::size_t width);

// The attitude a pilot reads, in degrees, the same at every heading. Heading: 0 facing +Z, 90
// facing +X, in [0, 360]. Pitch: the nose's elevation above the horizon, negative below it,
// ±90 with the nose straight up or down. Roll: the bank about the nose, positive with the right side
// raised; upside down it reads +180 (within 0.05 of -180 it is folded over to +180); 0 while
// the nose is vertical, where no horizon defines a bank.
// A quaternion of length 0 or not finite counts as level.
struct AttitudeDegrees {
    float heading = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
};
AttitudeDegrees ComputeAttitudeDegrees(const glm::quat& orientation);

// End messages: the pixel size of a text `measuredWidth` pixels wide at `basePixelSize` within
// `maxWidth`. A text that fits keeps the base size; a wider one takes the largest rung that fits
// of a fixed ladder of whole-pixel sizes, each at most 1.25 times the next (500, 400, 320, 256,
// 205, ... 44), and never less than 40 px: 13 sizes in all for the base of 500.
constexpr float kEndMessageSizeStep = 1.25f;
constexpr float kEndMessageMinPixelSize = 40.0f;
float EndMessagePixelSize(float basePixelSize, float measuredWidth, float maxWidth);

// Extent of an aligned text box of `columns` x `rows` cells anchored at `anchor`.
void AlignedSpan(float anchor, float size, int align, float& begin, float& end);

// Controls table.
struct MappingTableEntry {
    int kind = 2;  // 0 header, 1 map title, 2 action
    std::string label;
    std::array<std::vector<std::string>, 3> columns;  // keyboard, joystick, controller
};

struct MappingVisualLine {
    int kind = 2;
    std::array<std::string, 4> cells;  // input, keyboard, joystick, controller
    bool operator==(const MappingVisualLine&) const = default;
};

int BindingColumn(const Glimmerstack::modules::inputCore::Binding& binding);
std::string BindingLabel(const Glimmerstack::modules::inputCore::Binding& binding);
std::string CompositeAxisLabel(const Glimmerstack::modules::inputCore::Binding& binding, const char* separator);
std::string StripKnownPrefix(std::string text, std::string_view prefix);
void AddBindingToTableEntry(const Glimmerstack::modules::inputCore::Binding& binding, MappingTableEntry& entry,
                            bool nested);
std::vector<MappingTableEntry> BuildMappingTableEntries(const Glimmerstack::modules::inputCore::Registry& registry);
std::vector<std::string> WrapCellText(const std::string& text, std::size_t width);
std::vector<std::string> WrapBindings(const std::vector<std::string>& labels, std::size_t width);
std::vector<MappingVisualLine> BuildMappingVisualLines(const std::vector<MappingTableEntry>& entries);
// Which columns of the controls table are drawn (input, keyboard, joystick, controller) and at
// what pixel size. The text shrinks towards an 11-pixel floor until the table fits `maxWidth`;
// where even the floor leaves it wider than its box (`boxWidth`, the box without padding),
// device columns give way (joystick, then controller, then keyboard) and the text starts again
// from `pixelSize`. The input column always stays. `cellWidthAt` gives the font's cell width.
struct ControlsTableFit {
    float pixelSize = 0.0f;
    std::array<bool, 4> shown{true, true, true, true};
};
ControlsTableFit FitControlsTable(float pixelSize, float maxWidth, float boxWidth,
                                  const std::function<float(float)>& cellWidthAt);
// Gap between columns at a pixel size, and the width of the shown columns with their gaps.
float ControlsTableGap(float pixelSize);
float ControlsTableWidth(const std::array<bool, 4>& shown, float cellWidth, float gap);
// Left edge of each column, from the table's left edge; a hidden column takes no room.
std::array<float, 4> ControlsTableColumnX(const std::array<bool, 4>& shown, float left, float cellWidth, float gap);
// New scroll position for L lines with `visible` lines in view and a wheel movement.
int ScrollControlsTable(int scroll, int lines, int visible, double wheel);

}  // namespace Flitterwing
