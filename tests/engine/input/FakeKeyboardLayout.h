#pragma once
// A keyboard layout answered by the test: the names it gives keys are set one by one, so key
// labels can be checked without a running GLFW.

#include <map>
#include <string>

#include "engine/input/Registry.h"

namespace inputtest {

class FakeKeyboardLayout final : public Glimmerstack::modules::inputCore::KeyboardLayout {
public:
    std::map<int, std::string> names;  // by key code; a missing key has no name (null)

    int Scancode(int key) const override { return names.count(key) ? key + 8 : -1; }
    const char* KeyName(int key, int /*scancode*/) const override {
        const auto it = names.find(key);
        return it == names.end() ? nullptr : it->second.c_str();
    }
};

}  // namespace inputtest
