#pragma once
// Keyboard keys by name. The values are GLFW's key codes, which the input system stores, saves
// and compares, so a Key passes wherever a key code is asked for (Input::KeyDown,
// Registry::KeyButton) and a saved binding keeps its meaning. Keys are named by their place on a
// US layout, as GLFW names them: Key::W is the key there, whatever the layout types with it.

namespace Glimmerstack::Key {

enum Code : int {
    Space = 32, Apostrophe = 39, Comma = 44, Minus = 45, Period = 46, Slash = 47, Digit0 = 48,
    Digit1 = 49, Digit2 = 50, Digit3 = 51, Digit4 = 52, Digit5 = 53, Digit6 = 54, Digit7 = 55,
    Digit8 = 56, Digit9 = 57, Semicolon = 59, Equal = 61, A = 65, B = 66, C = 67, D = 68, E = 69,
    F = 70, G = 71, H = 72, I = 73, J = 74, K = 75, L = 76, M = 77, N = 78, O = 79, P = 80, Q = 81,
    R = 82, S = 83, T = 84, U = 85, V = 86, W = 87, X = 88, Y = 89, Z = 90, LeftBracket = 91,
    Backslash = 92, RightBracket = 93, GraveAccent = 96, World1 = 161, World2 = 162, Escape = 256,
    Enter = 257, Tab = 258, Backspace = 259, Insert = 260, Delete = 261, Right = 262, Left = 263,
    Down = 264, Up = 265, PageUp = 266, PageDown = 267, Home = 268, End = 269, CapsLock = 280,
    ScrollLock = 281, NumLock = 282, PrintScreen = 283, Pause = 284, F1 = 290, F2 = 291, F3 = 292,
    F4 = 293, F5 = 294, F6 = 295, F7 = 296, F8 = 297, F9 = 298, F10 = 299, F11 = 300, F12 = 301,
    F13 = 302, F14 = 303, F15 = 304, F16 = 305, F17 = 306, F18 = 307, F19 = 308, F20 = 309,
    F21 = 310, F22 = 311, F23 = 312, F24 = 313, F25 = 314, Keypad0 = 320, Keypad1 = 321,
    Keypad2 = 322, Keypad3 = 323, Keypad4 = 324, Keypad5 = 325, Keypad6 = 326, Keypad7 = 327,
    Keypad8 = 328, Keypad9 = 329, KeypadDecimal = 330, KeypadDivide = 331, KeypadMultiply = 332,
    KeypadSubtract = 333, KeypadAdd = 334, KeypadEnter = 335, KeypadEqual = 336, LeftShift = 340,
    LeftControl = 341, LeftAlt = 342, LeftSuper = 343, RightShift = 344, RightControl = 345,
    RightAlt = 346, RightSuper = 347, Menu = 348,
    Last = Menu,
};

}  // namespace Glimmerstack::Key
