// The whole game on a private X server, typed at with xdotool: game keys stay live while a
// developer window has the focus, typing into a text field drives no game action, and keys
// pressed for the bindings editor's capture reach the capture and nothing else.

#include "game/FlitterwingGame.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/PrivateXServer.h"
#include "support/XdotoolScript.h"
#include "tests/game/GameTestRun.h"

using namespace Flitterwing;
namespace ic = Glimmerstack::modules::inputCore;
using testsupport::StepRunner;

namespace {

// The real game with its developer interface shown, driven by a script run before each update.
// A hook of the UI context can add a window with one text field of our own.
class TypedAtGame : public FlitterwingGame {
public:
    std::function<std::vector<testsupport::Step>(TypedAtGame&, Glimmerstack::Engine&)> makeScript;
    std::unique_ptr<StepRunner> script;
    bool finished = false;  // the script ran to its end and the game was still running
    bool showField = false;
    char text[32] = {};
    ImVec2 fieldCentre{-1.0f, -1.0f};

    void OnInit(Glimmerstack::Engine& engine) override {
        FlitterwingGame::OnInit(engine);
        uiVisible = true;
        ImGuiContextHook hook;
        // EndFramePre runs the callback inside every UI frame just before that frame ends, so the
        // field is drawn in the same frame as the game's own windows and after them.
        hook.Type = ImGuiContextHookType_EndFramePre;
        hook.UserData = this;
        hook.Callback = [](ImGuiContext*, ImGuiContextHook* h) { static_cast<TypedAtGame*>(h->UserData)->DrawField(); };
        ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
        // Built only after the base start-up, so the lobby window and the input editor already
        // exist when the steps reach for them.
        script = std::make_unique<StepRunner>(makeScript(*this, engine));
    }
    void OnUpdate(Glimmerstack::Engine& engine, double dt) override {
        // The script steps before the game's own update each frame; once Pass reports it is over,
        // finished records whether no step failed, and the game is asked to quit.
        if (script->Pass()) {
            finished = script->Failed().empty();
            engine.RequestQuit();
        }
        FlitterwingGame::OnUpdate(engine, dt);
    }
    void DrawField() {
        if (!showField) return;
        // Position and size are forced every frame, so the field stays at the place its recorded
        // centre names.
        ImGui::SetNextWindowPos(ImVec2(300.0f, 250.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(220.0f, 90.0f), ImGuiCond_Always);
        ImGui::Begin("Typing Field");
        ImGui::InputText("##typed", text, sizeof text);
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        // The midpoint of the field's item rectangle, e.g. a field from (310, 280) to (510, 300)
        // gives (410, 290); ClickAt then uses it as a position within the lobby window.
        fieldCentre = ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
        ImGui::End();
    }

    const Glimmerstack::Input& Lobby(Glimmerstack::Engine& engine) const { return engine.InputState(lobbyWindow); }
};

// The search waits (--sync) until a window whose whole title is "Flitterwing - Lobby" exists and
// prints its X window id; only the first line of the output is kept.
std::string LobbyXid(const testsupport::PrivateXServer& server) {
    return testsupport::FirstLineOf("DISPLAY=" + server.display() +
                                    " xdotool search --sync --name '^Flitterwing - Lobby$'");
}

// Coordinates are relative to the given window and cut to whole pixels: (410.7, 290.2) becomes
// "410 290".
std::string ClickAt(const std::string& xid, ImVec2 at) {
    return "xdotool mousemove --window " + xid + " " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) +
           " click 1";
}

// A 600 by 420 lobby holds the field window placed at (300, 250) with size 220 by 90, whose far
// corner is (520, 340).
std::string RunGame(TypedAtGame& game) { return gametest::RunInTempDir(game, 600, 420); }

}  // namespace

TEST(FlitterwingGameInput, F10HidesTheInterfaceWhileADeveloperWindowHasTheFocusAndTypingDrivesNoGameAction) {
    testsupport::PrivateXServer server;
    TypedAtGame game;
    std::string xid;
    // Set by the first step's check; the second step's action reads its position, which rests on
    // that check having required it to be non-null.
    ImGuiWindow* editor = nullptr;
    game.makeScript = [&](TypedAtGame& g, Glimmerstack::Engine& engine) -> std::vector<testsupport::Step> {
        // Opened before the first frame, so the editor window can be drawn and found while the
        // lobby takes the focus.
        g.inputEditor.editorOpen = true;
        // The steps in order: focus the lobby, click the editor so the UI wants the keyboard,
        // check that F10 still toggles the interface both ways, swap the editor for our own field,
        // click into it, then type T, O and F10, which must end up as text or do nothing.
        return {
            {"focus the lobby",
             [&] {
                 xid = LobbyXid(server);
                 server.Run("xdotool windowfocus --sync " + xid);
             },
             [&] {
                 // FindWindowByName gives null until the editor has been drawn at least once.
                 editor = ImGui::FindWindowByName("Input Editor");
                 return g.Lobby(engine).IsFocused() && editor != nullptr;
             }},
            {"click the editor's title bar", [&] { server.Run(ClickAt(xid, {editor->Pos.x + 40, editor->Pos.y + 6})); },
             [&] { return GImGui->NavWindow == editor && ImGui::GetIO().WantCaptureKeyboard; }},
            {"F10 hides the interface", [&] { server.Run("xdotool key F10"); }, [&] { return !g.uiVisible; }},
            {"F10 shows it again", [&] { server.Run("xdotool key F10"); }, [&] { return g.uiVisible; }},
            {"a text field of our own",
             [&] {
                 // The editor is closed and our field shown in its place; the step's check waits
                 // until DrawField has recorded the field's centre.
                 g.inputEditor.editorOpen = false;
                 g.showField = true;
             },
             [&] { return g.fieldCentre.x > 0.0f; }},
            {"click into it", [&] { server.Run(ClickAt(xid, g.fieldCentre)); }, [&] { return g.debugUi.TakesKeyboard(); }},
            // T quits, F10 hides the interface, O toggles the lobby: none of them may act.
            {"type", [&] { server.Run("xdotool type --delay 50 'tot'"); server.Run("xdotool key F10"); },
             [&] { return std::strcmp(g.text, "tot") == 0; }},
            {"a few frames later", nullptr, [&, frames = 0]() mutable { return ++frames == 5; }},
        };
    };
    // After the run: no step failed, the script ended with the game still running (so the typed T
    // did not quit), the F10 typed into the field left the interface visible, and the field holds
    // exactly what was typed.
    const std::string out = RunGame(game);
    EXPECT_EQ(game.script->Failed(), "") << out;
    EXPECT_TRUE(game.finished) << "the game quit at step: " << game.script->Current() << "\n" << out;
    EXPECT_TRUE(game.uiVisible);
    EXPECT_STREQ(game.text, "tot");
}

TEST(FlitterwingGameInput, KeysPressedForACaptureReachTheCaptureAndDriveNoGameAction) {
    testsupport::PrivateXServer server;
    TypedAtGame game;
    std::string xid;
    // With a debug slot the lobby action closes the lobby window, so each key has something to do.
    struct Key { const char* xdotool; int glfw; };
    // Each pair is the key's xdotool name and the GLFW code a capture candidate must carry; Escape
    // gets no candidate, it ends the capture.
    const Key keys[] = {{"t", GLFW_KEY_T}, {"Tab", GLFW_KEY_TAB}, {"o", GLFW_KEY_O}, {"Escape", GLFW_KEY_ESCAPE}};
    // One entry per key: its name, a colon, then whatever game state changed, so an unaffected key
    // leaves just "t:".
    std::vector<std::string> unchanged;  // per key, after its capture: what of the game changed
    game.makeScript = [&](TypedAtGame& g, Glimmerstack::Engine& engine) -> std::vector<testsupport::Step> {
        // Runs inside makeScript, that is in OnInit after the base start-up and before the first
        // frame.
        g.AddDronePlayerForDebug();
        std::vector<testsupport::Step> steps = {
            {"focus the lobby",
             [&] {
                 xid = LobbyXid(server);
                 // The pointer is also moved into the lobby window, at (5, 300).
                 server.Run("xdotool windowfocus --sync " + xid + " mousemove --window " + xid + " 5 300");
             },
             [&] { return g.Lobby(engine).IsFocused(); }},
        };
        // Three steps per key: start a capture, press the key, then wait a few frames and record
        // what of the game changed.
        for (const Key& key : keys) {
            // A copy that the lambdas capture by value, since this local's scope ends before any
            // step runs.
            const std::string name = key.xdotool;
            steps.push_back({"capture " + name,
                             [&g, &engine] {
                                 // Any earlier capture is cancelled first, so each key starts a
                                 // fresh session.
                                 g.inputEditor.rebindSession.Cancel();
                                 // Listens for a button binding of the Camera map's
                                 // OrbitManualOverrideHeld action; the step's check waits until
                                 // the editor listens and the developer UI holds the keyboard.
                                 g.inputEditor.BeginRebindForNode(engine.GlobalInputSystem(),
                                                                  {"Camera", "OrbitManualOverrideHeld", "", ic::ActionType::Button},
                                                                  ic::ActionType::Button, -1, {});
                             },
                             [&g] { return g.inputEditor.IsListeningForInput() && g.debugUi.TakesKeyboard(); }});
            steps.push_back({"press " + name, [&server, name] { server.Run("xdotool key " + name); },
                             [&g, key] {
                                 // Escape never shows up as a candidate: its success is that the
                                 // editor stopped listening.
                                 if (key.glfw == GLFW_KEY_ESCAPE) return !g.inputEditor.IsListeningForInput();
                                 // Any other key passes once some capture candidate carries its
                                 // GLFW code.
                                 for (const auto& c : g.inputEditor.rebindSession.candidates)
                                     if (c.binding.glfwKey == key.glfw) return true;
                                 return false;
                             }});
            steps.push_back({"after " + name, nullptr, [&g, &engine, &unchanged, name, frames = 0]() mutable {
                                 // Only the fourth call goes on, which gives the game's own
                                 // updates a few frames in which the key could have acted.
                                 if (++frames < 4) return false;
                                 std::string changed;
                                 if (g.paused) changed += " paused";
                                 if (!engine.IsWindowValid(g.lobbyWindow)) changed += " lobby closed";
                                 if (!g.multiplayer.players.empty()) changed += " joined";
                                 // For instance "Tab: joined" had Tab joined a player, or "o:
                                 // lobby closed" had O closed the lobby.
                                 unchanged.push_back(name + ":" + changed);
                                 return true;
                             }});
        }
        return steps;
    };
    const std::string out = RunGame(game);
    EXPECT_EQ(game.script->Failed(), "") << out;
    EXPECT_TRUE(game.finished) << "the game quit at step: " << game.script->Current() << "\n" << out;
    // Every key leaves the game as it was: not paused, lobby open, no player joined.
    const std::vector<std::string> expected = {"t:", "Tab:", "o:", "Escape:"};
    EXPECT_EQ(unchanged, expected) << out;
}
