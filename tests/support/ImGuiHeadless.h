#pragma once
// A Dear ImGui context without a platform or renderer backend, for testing widget logic
// headless: frames are built and ended (never drawn), the mouse is set directly, and the
// clipboard is captured. Items are found by where the mouse hovers them, so tests do not depend
// on Dear ImGui's layout arithmetic: a scan along a line reports every interactive item it
// crosses, in order.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class ImGuiHeadless {
public:
    using Body = std::function<void()>;

    // One interactive item met by a scan: its id and the middle of where the mouse hovered it.
    struct Hit {
        ImGuiID id = 0;
        ImVec2 at;
    };

    explicit ImGuiHeadless(ImVec2 displaySize = ImVec2(1920.0f, 1080.0f)) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no imgui.ini written by tests
        io.DisplaySize = displaySize;
        io.DeltaTime = 1.0f / 60.0f;
        io.MouseDoubleClickTime = 0.0f;  // separate clicks at one place stay single clicks
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* self, const char* text) {
            auto* harness = static_cast<ImGuiHeadless*>(self);
            harness->clipboard = text;
            ++harness->clipboardWrites;
        };
        io.GetClipboardTextFn = [](void* self) { return static_cast<ImGuiHeadless*>(self)->clipboard.c_str(); };
    }
    ~ImGuiHeadless() { ImGui::DestroyContext(context); }
    ImGuiHeadless(const ImGuiHeadless&) = delete;
    ImGuiHeadless& operator=(const ImGuiHeadless&) = delete;

    void Frame(const Body& body) {
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    void Frames(int count, const Body& body) {
        for (int i = 0; i < count; ++i) Frame(body);
    }
    void Mouse(ImVec2 at, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
    }

    // The item under `at` after one frame with the mouse resting there (0 for none).
    ImGuiID HoveredAt(ImVec2 at, const Body& body) {
        Mouse(at, false);
        Frame(body);
        return context->HoveredId;
    }

    // Every item crossed on the way from `from` to `to`, one frame per pixel.
    std::vector<Hit> Scan(ImVec2 from, ImVec2 to, const Body& body) {
        const float dx = to.x - from.x, dy = to.y - from.y;
        const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
        std::vector<Hit> hits;
        ImVec2 first;
        ImVec2 last;
        for (int i = 0; i <= steps; ++i) {
            const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
            const ImVec2 at(from.x + dx * t, from.y + dy * t);
            const ImGuiID id = HoveredAt(at, body);
            if (id != 0 && (hits.empty() || hits.back().id != id)) {
                hits.push_back({id, at});
                first = at;
            }
            if (id != 0 && hits.back().id == id) {
                last = at;
                hits.back().at = ImVec2((first.x + last.x) * 0.5f, (first.y + last.y) * 0.5f);
            }
        }
        return hits;
    }

    // Moves there, presses and releases: the body sees the release in the last frame.
    void Click(ImVec2 at, const Body& body) {
        Mouse(at, false);
        Frame(body);
        Mouse(at, true);
        Frame(body);
        Mouse(at, false);
        Frame(body);
    }

    // Presses at `at`, moves right by `dx` pixels in steps while held, releases.
    void DragRight(ImVec2 at, float dx, const Body& body) {
        Mouse(at, false);
        Frame(body);
        Mouse(at, true);
        Frame(body);
        for (int i = 1; i <= 4; ++i) {
            Mouse(ImVec2(at.x + dx * static_cast<float>(i) / 4.0f, at.y), true);
            Frame(body);
        }
        Mouse(ImVec2(at.x + dx, at.y), false);
        Frame(body);
    }

    // Parks the mouse where no window is.
    void Away(const Body& body) {
        Mouse(ImVec2(-100.0f, -100.0f), false);
        Frame(body);
    }

    ImGuiContext* context = nullptr;
    std::string clipboard;
    int clipboardWrites = 0;
};

}  // namespace testsupport
