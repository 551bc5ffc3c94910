// The developer UI host on real output windows: it draws, scales without compounding, moves
// between windows, survives its window closing first, and receives the engine's forwarded
// events for its own window only.
#include "engine/DearImGui.h"

#include "engine/Engine.h"
#include "engine/FileLimits.h"
#include "support/EngineTestGame.h"
#include "support/ScriptedFileSystem.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Glimmerstack::Engine;
using Glimmerstack::debug::DearImGui;

constexpr const char* kGlsl = "#version 450";

void DrawOneWindow() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 200));
    ImGui::Begin("Developer");
    ImGui::Text("Hello");
    ImGui::End();
}

TEST(DearImGuiHost, DrawsIntoItsWindowAtAClampedScale) {
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    unsigned id = 0;
    int lit = 0;
    ImVec2 padding, basePadding;
    float fontScale = 0;
    game.init = [&](Engine& e) {
        id = e.CreateOutputWindow(testsupport::TinyWindow("imgui draw", 64, 64));
        host.SetUiScale(10.0f);
        ASSERT_TRUE(host.Initialize(e.DebugGetGlfwWindow(id), kGlsl));
        EXPECT_TRUE(host.Initialize(e.DebugGetGlfwWindow(id), kGlsl)) << "twice: still up, one context";
        ImGuiStyle unscaled;
        ImGui::StyleColorsDark(&unscaled);
        basePadding = unscaled.WindowPadding;
        padding = ImGui::GetStyle().WindowPadding;
        fontScale = ImGui::GetIO().FontGlobalScale;
        // 2 then 1: exactly the unscaled sizes.
        host.SetUiScale(2.0f);
        host.SetUiScale(1.0f);
        EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, basePadding.x);
        EXPECT_EQ(ImGui::GetStyle().WindowMinSize.x, unscaled.WindowMinSize.x);
        host.SetUiScale(0.1f);
        EXPECT_GE(ImGui::GetStyle().WindowMinSize.x, 1.0f);
    };
    game.render = [&](Engine& e, int, double) {
        e.BindWindowBackbuffer(id);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        host.BeginFrame();
        DrawOneWindow();
        host.Render();
        const auto pixels = testsupport::ReadBackbuffer(64, 64);
        for (size_t i = 0; i < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
        e.BindSharedContext();
        host.Shutdown();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(fontScale, 3.0f);
    EXPECT_EQ(padding.x, basePadding.x * 3.0f);
    EXPECT_GT(lit, 64 * 64 / 2) << "the UI window covers the output window";
    EXPECT_EQ(host.UiScale(), 0.5f);
    EXPECT_FALSE(host.IsInitialized());
}

// Brings the host up on the window, draws one frame and shuts it down; false when it cannot start.
bool UpForOneFrame(DearImGui& host, Engine& e, unsigned id) {
    if (!host.Initialize(e.DebugGetGlfwWindow(id), kGlsl)) return false;
    e.BindWindowBackbuffer(id);
    host.BeginFrame();
    DrawOneWindow();
    host.Render();
    e.BindSharedContext();
    host.Shutdown();
    return true;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// While it is in force, the folder takes no new file, as on a file system mounted read-only.
struct ReadOnlyFolder : testsupport::ScriptedFileSystem {
    ReadOnlyFolder() {
        onCall = [](const std::string& call) { return call.starts_with("create") ? EROFS : 0; };
    }
};

// The layout file is the user's: a save that cannot complete leaves the previous one whole,
// and a save that can keeps what was loaded from it.
TEST(DearImGuiHost, LayoutSavesReplaceTheLayoutFileWhole) {
    testsupport::TempDir dir;
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string previous = "[Window][Earlier]\nPos=10,20\nSize=300,200\nCollapsed=0\n\n";
    dir.Write("imgui.ini", previous);
    // A folder at the name an older save gave its temporary is in no save's way.
    std::filesystem::create_directory(dir.path() + "/imgui.ini.tmp");
    std::optional<ReadOnlyFolder> readOnly(std::in_place);
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    std::string afterBlockedSave;
    game.init = [&](Engine& e) {
        const unsigned id = e.CreateOutputWindow(testsupport::TinyWindow("imgui layout", 16, 16));
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(UpForOneFrame(host, e, id));
            if (run == 0) {
                afterBlockedSave = FileText("imgui.ini");
                readOnly.reset();
            }
        }
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(afterBlockedSave, previous);
    const std::string saved = FileText(dir.path() + "/imgui.ini");
    EXPECT_NE(saved.find("[Window][Developer]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Window][Earlier]"), std::string::npos) << saved;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"imgui.ini", "imgui.ini.tmp"}));  // no temporary of ours left
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/imgui.ini.tmp"));
}

// Dear ImGui asks for a save every few seconds while the layout changes: a save that fails says
// so once, naming the file it was writing (where a link leads) and why, and again only after a
// save succeeded or when it fails otherwise.
TEST(DearImGuiHost, AFailedLayoutSaveWarnsOnceUntilItSucceedsOrFailsOtherwise) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    const std::string layout = dir.path() + "/imgui.ini";
    dir.Write("imgui.ini", "[Window][Earlier]\nPos=10,20\nSize=300,200\nCollapsed=0\n\n");
    dir.Write("plain", "x");
    std::optional<ReadOnlyFolder> readOnly;
    const auto block = [&] { readOnly.emplace(); };
    const auto unblock = [&] { readOnly.reset(); };
    const std::vector<std::function<void()>> beforeEachSave = {
        block,
        [] {},  // still blocked
        unblock,
        block,
        [&] {  // blocked otherwise: the layout is a link to a path below a regular file
            unblock();
            fs::remove(layout);
            fs::create_symlink("plain/imgui.ini", layout);
        },
    };
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    std::vector<std::string> layouts;  // after each save
    game.init = [&](Engine& e) {
        const unsigned id = e.CreateOutputWindow(testsupport::TinyWindow("imgui save warning", 16, 16));
        for (const auto& before : beforeEachSave) {
            before();
            ASSERT_TRUE(UpForOneFrame(host, e, id));
            layouts.push_back(FileText(layout));
        }
    };
    const std::string err =
        testsupport::CaptureStderr([&] { testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden")); });
    const std::string blocked = "[UI][WARN] Could not save the window layout: " + layout +
                                ": cannot create a temporary file in " + dir.path() + ": Read-only file system";
    EXPECT_EQ(testsupport::SplitLines(err),
              (std::vector<std::string>{
                  blocked, blocked,
                  "[UI][WARN] Could not save the window layout: " + dir.path() + "/plain/imgui.ini: Not a directory"}))
        << err;
    ASSERT_EQ(layouts.size(), beforeEachSave.size());
    EXPECT_EQ(layouts[1].find("[Window][Developer]"), std::string::npos) << layouts[1];
    EXPECT_NE(layouts[2].find("[Window][Developer]"), std::string::npos) << layouts[2];
    EXPECT_EQ(FileText(dir.path() + "/plain"), "x");
}

// A layout file the user keeps elsewhere through a symbolic link, or a chain of them, stays
// linked: saves write the file at the chain's end, which a link to nothing yet has created.
TEST(DearImGuiHost, LayoutSavesThroughSymbolicLinksKeepTheLinks) {
    namespace fs = std::filesystem;
    const std::string previous = "[Window][Earlier]\nPos=10,20\nSize=300,200\nCollapsed=0\n\n";
    struct Case {
        const char* name;
        bool targetExists;
    };
    const std::vector<Case> cases = {{"chain to a layout", true}, {"link to nothing yet", false}};
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    game.init = [&](Engine& e) {
        const unsigned id = e.CreateOutputWindow(testsupport::TinyWindow("imgui layout link", 16, 16));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            testsupport::TempDir dir;
            testsupport::ScopedWorkingDirectory cwd(dir.path());
            const std::string real = dir.path() + "/dotfiles/ui/layout.ini";
            if (c.targetExists) {
                dir.Write("dotfiles/ui/layout.ini", previous);
            } else {
                fs::create_directories(dir.path() + "/dotfiles/ui");
            }
            fs::create_symlink("ui/layout.ini", dir.path() + "/dotfiles/current.ini");
            fs::create_symlink("dotfiles/current.ini", dir.path() + "/imgui.ini");
            ASSERT_TRUE(UpForOneFrame(host, e, id));
            EXPECT_EQ(fs::read_symlink(dir.path() + "/imgui.ini"), "dotfiles/current.ini");
            EXPECT_EQ(fs::read_symlink(dir.path() + "/dotfiles/current.ini"), "ui/layout.ini");
            const std::string saved = FileText(real);
            EXPECT_NE(saved.find("[Window][Developer]"), std::string::npos) << saved;
            EXPECT_EQ(saved.find("[Window][Earlier]") != std::string::npos, c.targetExists) << saved;
            EXPECT_FALSE(fs::exists(real + ".tmp"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() + "/imgui.ini.tmp")));
        }
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
}

// A layout file the host refuses (too large, a directory) costs one warning: the UI comes up as
// without it, and the next save replaces a refused file or, for a directory, says it cannot.
TEST(DearImGuiHost, ARefusedLayoutFileLeavesTheUiStartingWithoutIt) {
    for (const bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "directory" : "over the limit");
        testsupport::TempDir dir;
        testsupport::ScopedWorkingDirectory cwd(dir.path());
        const std::string layout = dir.path() + "/imgui.ini";
        if (directory) {
            std::filesystem::create_directory(layout);
        } else {
            dir.WriteSparse("imgui.ini", Glimmerstack::fileLimits::kUiLayout.bytes + 1, "[Window][Earlier]\nPos=10,20\n");
        }
        Engine engine;
        testsupport::ScriptedGame game;
        game.quitAfterFrames = 1;
        DearImGui host;
        bool up = false;
        game.init = [&](Engine& e) {
            up = UpForOneFrame(host, e, e.CreateOutputWindow(testsupport::TinyWindow("imgui refused", 16, 16)));
        };
        const std::string err =
            testsupport::CaptureStderr([&] { testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden")); });
        EXPECT_TRUE(up);
        const std::vector<std::string> lines = testsupport::SplitLines(err);
        ASSERT_EQ(lines.size(), directory ? 2u : 1u) << err;
        EXPECT_EQ(lines[0].rfind("[UI][WARN] Ignoring the window layout file: " + layout + " is ", 0), 0u) << err;
        if (directory) {
            EXPECT_EQ(lines[1], "[UI][WARN] Could not save the window layout: " + layout + ": Is a directory");
            EXPECT_TRUE(std::filesystem::is_directory(layout));
        } else {
            EXPECT_NE(lines[0].find("over the 4 MiB limit for a UI layout file"), std::string::npos) << err;
            const std::string saved = FileText(layout);
            EXPECT_NE(saved.find("[Window][Developer]"), std::string::npos) << saved.substr(0, 200);
            EXPECT_EQ(saved.find("[Window][Earlier]"), std::string::npos) << "nothing of the refused file was read";
        }
    }
}

TEST(DearImGuiHost, MovesBetweenWindowsAndSurvivesItsWindowClosingFirst) {
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    int frames = 0;
    float appliedAfterMoves = 0;
    game.init = [&](Engine& e) {
        const unsigned ids[2] = {e.CreateOutputWindow(testsupport::TinyWindow("imgui a", 16, 16)),
                                 e.CreateOutputWindow(testsupport::TinyWindow("imgui b", 16, 16))};
        host.SetUiScale(2.0f);
        for (int i = 0; i < 20; ++i) {
            const unsigned id = ids[i % 2];
            ASSERT_TRUE(UpForOneFrame(host, e, id));
            EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
            ++frames;
        }
        ASSERT_TRUE(host.Initialize(e.DebugGetGlfwWindow(ids[0]), kGlsl));
        appliedAfterMoves = host.AppliedUiScale();
        // The user closes the host's window; the game shuts the host down afterwards.
        e.DestroyOutputWindow(ids[0]);
        host.Shutdown();
        e.CreateOutputWindow(testsupport::TinyWindow("imgui c", 16, 16));
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(appliedAfterMoves, 2.0f) << "the requested scale is applied again at each Initialize";
}

// A focused UI window wants the keyboard (keyboard navigation), but takes it for itself only
// while a text field is being edited or a modal popup is open.
TEST(DearImGuiHost, TakesTheKeyboardOnlyForTextAndModalPopups) {
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    std::vector<std::string> seen;  // after each frame: "wants takes" as 0/1
    game.init = [&](Engine& e) {
        const unsigned id = e.CreateOutputWindow(testsupport::TinyWindow("imgui keyboard", 64, 64));
        ASSERT_TRUE(host.Initialize(e.DebugGetGlfwWindow(id), kGlsl));
        EXPECT_FALSE(host.TakesKeyboard());
        char text[16] = {};
        enum Draw { Window, FocusText, Text, OpenModal, Modal, CloseModal };
        for (Draw draw : {Window, Window, FocusText, Text, Window, Window, OpenModal, Modal, CloseModal, Window}) {
            e.BindWindowBackbuffer(id);
            host.BeginFrame();
            ImGui::Begin("Developer");
            if (draw == FocusText) ImGui::SetKeyboardFocusHere();
            if (draw == FocusText || draw == Text) ImGui::InputText("Field", text, sizeof text);
            if (draw == OpenModal) ImGui::OpenPopup("Modal");
            if (draw >= OpenModal && ImGui::BeginPopupModal("Modal")) {
                if (draw == CloseModal) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            ImGui::End();
            host.Render();
            seen.push_back(std::to_string(int(host.WantsCaptureKeyboard())) + std::to_string(int(host.TakesKeyboard())));
        }
        e.BindSharedContext();
        host.Shutdown();
        EXPECT_FALSE(host.TakesKeyboard());
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    // A field made active by focus is edited from the next frame on; one no longer drawn lets go at the
    // next frame start.
    const std::vector<std::string> expected = {"00", "10", "10", "11", "11", "10", "11", "11", "10", "10"};
    EXPECT_EQ(seen, expected);
}

// The engine's callbacks are what GLFW calls; fetching them back lets the test deliver events
// without a window manager or a pointer device.
TEST(DearImGuiHost, EngineCallbacksForwardOnlyTheHostWindowsEvents) {
    Engine engine;
    testsupport::ScriptedGame game;
    game.quitAfterFrames = 1;
    DearImGui host;
    std::vector<ImWchar> queued;
    float wheel = 0;
    double engineScroll = 0;
    bool mouseAfterClick = false;
    game.init = [&](Engine& e) {
        const unsigned hostId = e.CreateOutputWindow(testsupport::TinyWindow("imgui host", 16, 16));
        const unsigned otherId = e.CreateOutputWindow(testsupport::TinyWindow("imgui other", 16, 16));
        GLFWwindow* hostWindow = e.DebugGetGlfwWindow(hostId);
        GLFWwindow* other = e.DebugGetGlfwWindow(otherId);
        ASSERT_TRUE(host.Initialize(hostWindow, kGlsl));
        GLFWcharfun onChar = glfwSetCharCallback(hostWindow, nullptr);
        glfwSetCharCallback(hostWindow, onChar);
        GLFWscrollfun onScroll = glfwSetScrollCallback(hostWindow, nullptr);
        glfwSetScrollCallback(hostWindow, onScroll);
        GLFWmousebuttonfun onButton = glfwSetMouseButtonCallback(hostWindow, nullptr);
        glfwSetMouseButtonCallback(hostWindow, onButton);
        ASSERT_TRUE(onChar && onScroll && onButton);

        onChar(hostWindow, 'x');
        onChar(other, 'y');
        onScroll(hostWindow, 0.0, 1.0);
        onScroll(other, 0.0, 4.0);
        onButton(hostWindow, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        const ImGuiIO& io = ImGui::GetIO();
        queued.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
        wheel = io.MouseWheel;
        engineScroll = e.InputState(hostId).ScrollDeltaY() + e.InputState(otherId).ScrollDeltaY();
        e.BindWindowBackbuffer(hostId);
        host.BeginFrame();
        mouseAfterClick = ImGui::GetIO().MouseDown[0];
        ImGui::EndFrame();
        e.BindSharedContext();
        host.Shutdown();
        // With the host down the same callbacks only feed the engine's own input.
        onChar(hostWindow, 'z');
        onScroll(hostWindow, 0.0, 1.0);
        onButton(hostWindow, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
        engineScroll += e.InputState(hostId).ScrollDeltaY();
    };
    testsupport::RunEngine(engine, game, testsupport::TinyWindow("hidden"));
    EXPECT_EQ(queued, (std::vector<ImWchar>{'x'}));
    EXPECT_EQ(wheel, 1.0f);
    EXPECT_EQ(engineScroll, 1.0 + 4.0 + 2.0) << "the engine's own scroll handling stays on every path";
    EXPECT_TRUE(mouseAfterClick);
}

}  // namespace
