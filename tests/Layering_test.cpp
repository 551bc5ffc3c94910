// The layering the build holds the sources to: the engine includes neither packages nor the
// game; a package includes the engine, itself and the packages its library links (as CMake wrote
// them to package_dependencies.txt), never the game, and links no package it does not include.
// The checker reads every #include line of the tree, so a new file is covered without an edit.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Dependencies = std::map<std::string, std::set<std::string>>;  // package -> packages it links

bool IsSource(const fs::path& path) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".inl", ".c", ".cc", ".cpp"};
    return kExtensions.count(path.extension().string()) != 0;
}

std::string Generic(const fs::path& path) { return path.lexically_normal().generic_string(); }

// "engine", "packages/<name>", "game", or "" for anything else (third-party headers, tools).
std::string LayerOf(const std::string& rel) {
    if (rel.rfind("engine/", 0) == 0) return "engine";
    if (rel.rfind("game/", 0) == 0) return "game";
    if (rel.rfind("packages/", 0) == 0) {
        const std::size_t end = rel.find('/', 9);
        return end == std::string::npos ? "" : rel.substr(0, end);
    }
    return "";
}

// Where an include line points, relative to root: beside the including file when a quoted name
// is found there, else from the root (how every target's include path resolves it).
std::string Resolve(const fs::path& root, const fs::path& fileRel, const std::string& name, bool quoted) {
    if (quoted) {
        const fs::path beside = fileRel.parent_path() / name;
        if (fs::exists(root / beside)) return Generic(beside);
    }
    return Generic(fs::path(name));
}

// The name an #include line names and whether it is quoted; false for any other line.
bool ParseInclude(const std::string& line, std::string& name, bool& quoted) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
    quoted = line[i] == '"';
    const std::size_t end = line.find(quoted ? '"' : '>', i + 1);
    if (end == std::string::npos) return false;
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// Every include of a layer it may not reach, as "file:line: text (reason)", and every package
// that links a package it never includes.
std::vector<std::string> LayeringViolations(const fs::path& root, const Dependencies& links) {
    std::vector<std::string> found;
    std::map<std::string, std::set<std::string>> included;  // package -> other packages it includes
    for (const char* top : {"engine", "packages", "game"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            const fs::path fileRel = fs::relative(entry.path(), root);
            const std::string from = LayerOf(Generic(fileRel));
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::string name;
                bool quoted = false;
                if (!ParseInclude(line, name, quoted)) continue;
                const std::string to = LayerOf(Resolve(root, fileRel, name, quoted));
                if (to.empty() || to == from || to == "engine" || from == "game") continue;
                std::string reason;
                if (from == "engine") {
                    reason = "the engine includes " + to;
                } else if (to == "game") {
                    reason = "a package includes the game";
                } else {
                    included[from].insert(to);
                    const auto declared = links.find(from);
                    if (declared == links.end() || declared->second.count(to) == 0)
                        reason = "not among the packages " + from + " links";
                }
                if (!reason.empty())
                    found.push_back(Generic(fileRel) + ":" + std::to_string(number) + ": " + line + " (" + reason + ")");
            }
        }
    }
    for (const auto& [package, linked] : links) {
        for (const std::string& other : linked) {
            if (included[package].count(other) == 0) found.push_back(package + " links " + other + " but includes none of it");
        }
    }
    return found;
}

// package_dependencies.txt: "glimmerstack_<name>: <linked libraries>" per package line.
Dependencies ReadLinks(const std::string& text) {
    Dependencies links;
    const std::string prefix = "glimmerstack_";
    for (const std::string& line : testsupport::SplitLines(text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.rfind(prefix, 0) != 0) continue;
        std::set<std::string>& linked = links["packages/" + line.substr(prefix.size(), colon - prefix.size())];
        std::istringstream rest(line.substr(colon + 1));
        for (std::string library; rest >> library;) {
            if (library.rfind(prefix, 0) == 0) linked.insert("packages/" + library.substr(prefix.size()));
        }
    }
    return links;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(Layering, TheSourceTreeKeepsEngineBelowPackagesBelowTheGame) {
    const Dependencies links = ReadLinks(ReadFile(GLIMMERSTACK_PACKAGE_DEPENDENCIES_FILE));
    // Every package folder has its own library.
    for (const auto& entry : fs::directory_iterator(fs::path(GLIMMERSTACK_SOURCE_DIR) / "packages")) {
        if (!entry.is_directory()) continue;
        EXPECT_EQ(links.count("packages/" + entry.path().filename().string()), 1u) << entry.path();
    }
    EXPECT_EQ(Joined(LayeringViolations(GLIMMERSTACK_SOURCE_DIR, links)), "");
}

TEST(Layering, EveryWayUpOrSidewaysIsReported) {
    testsupport::TempDir root;
    root.Write("engine/Good.h", "#include <vector>\n#include \"engine/Other.h\"\n");
    root.Write("engine/Other.h", "");
    root.Write("engine/sub/Up.cpp", "#include \"packages/menu/Menu.h\"\n  #  include <game/Game.h>\n");
    root.Write("engine/sub/Beside.cpp", "#include \"../../game/Game.h\"\n");
    root.Write("packages/menu/Menu.h", "#include \"engine/Good.h\"\n#include \"packages/menu/Other.h\"\n");
    root.Write("packages/menu/Other.h", "// #include \"game/Game.h\" in a comment is no include\n");
    root.Write("packages/editor/Editor.cpp",
               "#include \"packages/menu/Menu.h\"\n#include \"packages/net/Net.h\"\n#include \"game/Game.h\"\n");
    root.Write("packages/net/Net.h", "");
    root.Write("game/Game.h", "#include \"packages/net/Net.h\"\n#include \"engine/Good.h\"\n");
    const Dependencies links = {{"packages/menu", {"packages/net"}},
                                {"packages/editor", {"packages/menu"}},
                                {"packages/net", {}}};
    std::vector<std::string> found = LayeringViolations(root.path(), links);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {
        "engine/sub/Beside.cpp:1: #include \"../../game/Game.h\" (the engine includes game)",
        "engine/sub/Up.cpp:1: #include \"packages/menu/Menu.h\" (the engine includes packages/menu)",
        "engine/sub/Up.cpp:2:   #  include <game/Game.h> (the engine includes game)",
        "packages/editor/Editor.cpp:2: #include \"packages/net/Net.h\" (not among the packages packages/editor links)",
        "packages/editor/Editor.cpp:3: #include \"game/Game.h\" (a package includes the game)",
        "packages/menu links packages/net but includes none of it",
    };
    EXPECT_EQ(Joined(found), Joined(expected));
}

TEST(Layering, DependencyFileListsEachPackagesLinkedPackages) {
    const Dependencies links = ReadLinks(
        "glimmerstack_menu: glimmerstack\n"
        "glimmerstack_editor: glimmerstack_menu glimmerstack_net glimmerstack\n");
    const Dependencies expected = {{"packages/menu", {}}, {"packages/editor", {"packages/menu", "packages/net"}}};
    EXPECT_EQ(links, expected);
}

}  // namespace
