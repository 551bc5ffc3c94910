// The developer UI host without a window: nothing may touch Dear ImGui before Initialize.
#include "engine/DearImGui.h"

#include "engine/FileLimits.h"
#include "support/Fuzz.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using Glimmerstack::debug::DearImGui;

TEST(DearImGuiHost, UninitialisedHostClampsScaleAndCreatesNoContext) {
    DearImGui host;
    EXPECT_EQ(host.UiScale(), 1.4f);
    EXPECT_EQ(host.AppliedUiScale(), -1.0f);
    const std::vector<std::pair<float, float>> table = {{0.1f, 0.5f}, {10.0f, 3.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}};
    for (auto [requested, stored] : table) {
        host.SetUiScale(requested);
        EXPECT_EQ(host.UiScale(), stored) << requested;
    }
    host.ApplyUiScale();
    host.BeginFrame();
    host.Render();
    host.Shutdown();
    EXPECT_FALSE(host.Initialize(nullptr, "#version 450"));
    EXPECT_FALSE(host.WantsCaptureMouse());
    EXPECT_FALSE(host.WantsCaptureKeyboard());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(host.AppliedUiScale(), -1.0f);
    // Events with no host up go nowhere.
    Glimmerstack::debug::ForwardChar(nullptr, 'x');
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST(DearImGuiHost, FitWindowInsideShrinksThenMovesAsLittleAsNeeded) {
    using Glimmerstack::debug::FitWindowInside;
    struct Case {
        const char* name;
        ImVec2 pos, size, areaPos, areaSize;
        ImVec2 wantPos, wantSize;
    };
    const std::vector<Case> cases = {
        {"fits: unchanged", {20, 40}, {400, 300}, {0, 0}, {1920, 1080}, {20, 40}, {400, 300}},
        {"too tall: shrunk to the margins", {20, 40}, {1100, 720}, {0, 0}, {1280, 720}, {20, 40}, {1100, 680}},
        {"past the right edge: moved left", {990, 40}, {430, 720}, {0, 0}, {1280, 720}, {850, 40}, {430, 680}},
        {"both too big", {980, 40}, {900, 720}, {0, 0}, {960, 540}, {60, 40}, {900, 500}},
        {"area not at the origin", {0, 0}, {100, 100}, {50, 60}, {400, 300}, {50, 60}, {100, 100}},
        {"area smaller than the margins", {20, 40}, {300, 300}, {0, 0}, {30, 30}, {20, 29}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = FitWindowInside(c.pos, c.size, c.areaPos, c.areaSize);
        EXPECT_EQ(placed.pos.x, c.wantPos.x);
        EXPECT_EQ(placed.pos.y, c.wantPos.y);
        EXPECT_EQ(placed.size.x, c.wantSize.x);
        EXPECT_EQ(placed.size.y, c.wantSize.y);
    }
}

// [SECTION] Layout file

// The layout as the current context would save it.
std::string SavedLayout() {
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    return std::string(text, size);
}

const std::string kLayout = "[Window][Earlier]\nPos=10,20\nSize=300,200\nCollapsed=0\n\n";

// Loads `file` into a fresh context; returns what the context would save and, in `err`, what was
// written to standard error.
std::string LoadIntoFreshContext(const std::string& file, std::string& err) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    err = testsupport::CaptureStderr([&] { Glimmerstack::debug::LoadWindowLayout(file); });
    std::string saved = SavedLayout();
    ImGui::DestroyContext(context);
    return saved;
}

// The UI library's own loader keeps a file's size in an int and crashes on gigabytes: the host
// refuses what is no regular file or over the limit, with one warning, and starts without it.
TEST(DearImGuiLayout, ARefusedLayoutFileIsIgnoredWithOneWarning) {
    testsupport::TempDir dir;
    const std::uintmax_t overLimit = Glimmerstack::fileLimits::kUiLayout.bytes + 1;
    const std::string limitText = " bytes, over the 4 MiB limit for a UI layout file";
    const std::string fifo = dir.path() + "/fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() + "/dir.ini");
    struct Case {
        std::string file;
        std::string warning;  // empty: none
        bool loaded;
    };
    const std::vector<Case> cases = {
        {dir.Write("good.ini", kLayout), "", true},
        {dir.Write("empty.ini", ""), "", false},
        {dir.path() + "/missing.ini", "", false},
        {dir.WriteSparse("huge.ini", std::uintmax_t{2} << 30, kLayout), dir.path() + "/huge.ini is 2147483648" + limitText,
         false},
        {dir.WriteSparse("over.ini", overLimit, kLayout),
         dir.path() + "/over.ini is " + std::to_string(overLimit) + limitText, false},
        {dir.path() + "/dir.ini", dir.path() + "/dir.ini is a directory, not a file", false},
        {fifo, fifo + " is not a regular file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string err;
        const std::string saved = LoadIntoFreshContext(c.file, err);
        EXPECT_EQ(err, c.warning.empty() ? "" : "[UI][WARN] Ignoring the window layout file: " + c.warning + "\n");
        EXPECT_EQ(saved.find("[Window][Earlier]") != std::string::npos, c.loaded) << saved;
    }
}

// The library trusts a table entry's column count (a negative one crashes it, one in the
// millions costs gigabytes): such an entry goes with its lines, and the rest of the file stays.
TEST(DearImGuiLayout, TableEntriesWithImpossibleColumnCountsAreDropped) {
    testsupport::TempDir dir;
    struct Case {
        const char* count;
        bool kept;
    };
    for (const Case& c : {Case{"3", true}, Case{"64", true}, Case{"1", true}, Case{"0", false}, Case{"65", false},
                          Case{"-5", false}, Case{"-1", false}, Case{"100000000", false}, Case{"2000000000", false}}) {
        SCOPED_TRACE(c.count);
        const std::string file = dir.Write("imgui.ini", "[Table][0x0000002A," + std::string(c.count) +
                                                            "]\r\nColumn 0  Width=120\r\n\r\n" + kLayout);
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        Glimmerstack::debug::LoadWindowLayout(file);
        const ImGuiTableSettings* table = ImGui::TableSettingsFindByID(0x2A);
        EXPECT_EQ(table != nullptr, c.kept);
        if (table) {
            EXPECT_EQ(table->ColumnsCount, std::stoi(c.count));
        }
        EXPECT_NE(SavedLayout().find("[Window][Earlier]\nPos=10,20\nSize=300,200"), std::string::npos);
        ImGui::DestroyContext(context);
    }
}

// Damaged layouts reach the UI library's parser: none may crash it or read outside the text.
TEST(DearImGuiLayout, DamagedLayoutFilesNeverCrashTheLoader) {
    testsupport::TempDir dir;
    const std::string valid = kLayout + "[Window][Second]\nPos=60,60\nSize=400,400\nCollapsed=1\n\n" +
                              "[Table][0x8A1C3F2E,3]\nRefScale=13\nColumn 0  Width=120 Sort=0v\n" +
                              "Column 1  Weight=1.0000\n\n";
    const std::vector<std::string> tokens = {"[Window][", "[Table][0x", "]", "\n", "=", ",", "Pos=", "Size=",
                                             "Collapsed=", "Column ", "Weight=", "Sort=", "-2147483648",
                                             "99999999999", std::string(1, '\0'), "\r"};
    std::mt19937 rng(23);
    for (int i = 0; i < 1500; ++i) {
        std::string content = valid;
        testsupport::MutateBytes(content, rng, tokens);
        const std::string file = dir.Write("imgui.ini", content);
        std::string err;
        LoadIntoFreshContext(file, err);
        ASSERT_EQ(err, "") << "mutation " << i;
    }
}

}  // namespace
