#include "engine/Window.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace Glimmerstack {

// [SECTION] Start-up window configuration

namespace {

constexpr const char* kConfigFileName = "config.ini";

std::string Lowered(std::string text) {
    // Raw bytes from a user file: the cast keeps bytes above 0x7F out of undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<fs::path> FindStartupConfig() {
    const fs::path inWorkingDir = fs::current_path() / kConfigFileName;
    if (fs::exists(inWorkingDir)) return inWorkingDir;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::nullopt;
    const fs::path exeDir = fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
    if (exeDir.empty()) return std::nullopt;
    const fs::path besideExe = exeDir / kConfigFileName;
    if (fs::exists(besideExe)) return besideExe;
    return std::nullopt;
}

std::optional<bool> ParseSwitch(const std::string& value) {
    const std::string v = Lowered(value);
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "off" || v == "no" || v == "false") return false;
    return std::nullopt;
}

void Warn(const std::string& what, const std::string& path, int lineNumber) {
    std::cerr << "[WARN] " << what << path << ":" << lineNumber << "\n";
}

void ApplyLine(StartupWindowConfig& config, const std::string& key, const std::string& value, int lineNumber) {
    const std::string& path = config.sourcePath;
    int number = 0;
    if (key == "width") {
        if (TryParseInt(value, number) && number > 0) {
            config.width = number;
        } else {
            Warn("Invalid config width at ", path, lineNumber);
        }
    } else if (key == "height") {
        if (TryParseInt(value, number) && number > 0) {
            config.height = number;
        } else {
            Warn("Invalid config height at ", path, lineNumber);
        }
    } else if (key == "fullscreen") {
        if (const std::optional<bool> on = ParseSwitch(value)) {
            config.fullscreen = *on;
        } else {
            Warn("Invalid config fullscreen at ", path, lineNumber);
        }
    } else if (key == "monitor") {
        if (TryParseInt(value, number) && number >= 0) {
            config.monitor = number;
        } else {
            Warn("Invalid config monitor at ", path, lineNumber);
        }
    } else {
        Warn("Ignoring unknown config key '" + key + "' at ", path, lineNumber);
    }
}

void ParseStartupConfig(std::istream& in, StartupWindowConfig& config) {
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const size_t comment = raw.find_first_of("#;");
        if (comment != std::string::npos) raw.resize(comment);
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            Warn("Ignoring config line without '=' at ", config.sourcePath, lineNumber);
            continue;
        }
        ApplyLine(config, Lowered(Trim(std::string_view(line).substr(0, equals))),
                  Trim(std::string_view(line).substr(equals + 1)), lineNumber);
    }
}

}  // namespace

StartupWindowConfig LoadStartupWindowConfig() {
    StartupWindowConfig config;
    const std::optional<fs::path> found = FindStartupConfig();
    if (!found) {
        std::cout << "[INFO] Startup config: config.ini not found; using code defaults.\n";
        return config;
    }
    const std::string path = found->string();
    std::ifstream in;
    // A directory "opens" as a stream on Linux but has no text to read.
    if (!fs::is_directory(*found)) in.open(*found, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        std::cerr << "[WARN] Could not open startup config: " << path << "\n";
        return config;
    }
    config.loaded = true;
    config.sourcePath = path;
    ParseStartupConfig(in, config);

    const char* fullscreen = !config.fullscreen ? "<not set>" : (*config.fullscreen ? "true" : "false");
    std::cout << "[INFO] Startup config loaded: " << path << "\n";
    std::cout << "[INFO] Startup config values: fullscreen=" << fullscreen
              << ", width=" << OptionalIntText(config.width) << ", height=" << OptionalIntText(config.height)
              << ", monitor=" << OptionalIntText(config.monitor) << "\n";
    return config;
}

bool TryParseInt(std::string const& text, int& value) {
    try {
        size_t used = 0;
        const int parsed = std::stoi(text, &used, 10);
        if (used != text.size()) return false;
        value = parsed;
        return true;
    } catch (const std::logic_error&) {  // invalid_argument and out_of_range
        return false;
    }
}

std::string OptionalIntText(std::optional<int> const& value) {
    return value ? std::to_string(*value) : std::string("<not set>");
}

std::string Trim(std::string_view text) {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace Glimmerstack
