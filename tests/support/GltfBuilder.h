#pragma once
// Writes small glTF documents for tests and benchmarks: one binary buffer assembled view by
// view, plus the JSON. Output as a GLB (buffer 0 is the BIN chunk), as a .gltf naming an
// external .bin file, or with the buffer embedded as a base64 data URI. Header-only, so the
// benchmarks can use it without the test library.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class GltfBuilder {
public:
    nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
    std::string bin;

    // Appends bytes (4-byte aligned) and a buffer view over them; returns the view index.
    int AddView(const void* data, std::size_t size, int stride = 0) {
        while (bin.size() % 4 != 0) bin.push_back('\0');
        nlohmann::json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
        if (stride != 0) view["byteStride"] = stride;
        bin.append(static_cast<const char*>(data), size);
        return Append("bufferViews", view);
    }

    int AddAccessor(int view, int componentType, std::size_t count, const char* type,
                    nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json a = {{"componentType", componentType}, {"count", count}, {"type", type}};
        if (view >= 0) a["bufferView"] = view;
        a.update(extra);
        return Append("accessors", a);
    }

    // Float accessor over fresh data; components per element from the type.
    int AddFloats(const std::vector<float>& values, const char* type) {
        const std::size_t n = Components(type);
        return AddAccessor(AddView(values.data(), values.size() * 4), 5126, values.size() / n, type);
    }

    int AddIndices(const std::vector<std::uint32_t>& indices, int componentType = 5125) {
        std::string bytes;
        for (std::uint32_t i : indices) {
            if (componentType == 5121) bytes.push_back(static_cast<char>(i));
            else if (componentType == 5123) { const auto v = static_cast<std::uint16_t>(i); bytes.append(reinterpret_cast<const char*>(&v), 2); }
            else bytes.append(reinterpret_cast<const char*>(&i), 4);
        }
        return AddAccessor(AddView(bytes.data(), bytes.size()), componentType, indices.size(), "SCALAR");
    }

    // An indexed triangle primitive; normals and uvs are left out when empty.
    nlohmann::json Triangles(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                             const std::vector<float>& normals = {}, const std::vector<float>& uvs = {}) {
        nlohmann::json attrs = {{"POSITION", AddFloats(positions, "VEC3")}};
        if (!normals.empty()) attrs["NORMAL"] = AddFloats(normals, "VEC3");
        if (!uvs.empty()) attrs["TEXCOORD_0"] = AddFloats(uvs, "VEC2");
        return {{"attributes", attrs}, {"indices", AddIndices(indices)}, {"mode", 4}};
    }

    int AddMesh(nlohmann::json primitives, const std::string& name = "") {
        nlohmann::json m = {{"primitives", primitives}};
        if (!name.empty()) m["name"] = name;
        return Append("meshes", m);
    }

    int Append(const char* list, nlohmann::json value) {
        doc[list].push_back(std::move(value));
        return static_cast<int>(doc[list].size()) - 1;
    }

    // The JSON with buffer 0 described by `buffer` (uri or none) and the BIN's length.
    std::string Json(const nlohmann::json& buffer = nlohmann::json::object()) const {
        nlohmann::json d = doc;
        if (!bin.empty() || d.contains("bufferViews")) {
            nlohmann::json b = {{"byteLength", bin.size()}};
            b.update(buffer);
            d["buffers"] = nlohmann::json::array({b});
        }
        return d.dump();
    }

    std::string Glb() const {
        std::string json = Json();
        while (json.size() % 4 != 0) json.push_back(' ');
        std::string chunk = bin;
        while (chunk.size() % 4 != 0) chunk.push_back('\0');
        std::string out = "glTF";
        const bool withBin = doc.contains("bufferViews") || !bin.empty();
        PutU32(out, 2);
        PutU32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + (withBin ? 8 + chunk.size() : 0)));
        PutU32(out, static_cast<std::uint32_t>(json.size()));
        PutU32(out, 0x4E4F534A);
        out += json;
        if (withBin) {
            PutU32(out, static_cast<std::uint32_t>(chunk.size()));
            PutU32(out, 0x004E4942);
            out += chunk;
        }
        return out;
    }

    std::string GltfWithFile(const std::string& binUri) const { return Json({{"uri", binUri}}); }
    std::string GltfWithDataUri() const {
        return Json({{"uri", "data:application/octet-stream;base64," + Base64(bin)}});
    }

    static std::string Base64(const std::string& bytes) {
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::size_t i = 0;
        for (; i + 2 < bytes.size(); i += 3) {
            const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
            for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
        }
        if (i < bytes.size()) {
            std::uint32_t v = std::uint8_t(bytes[i]) << 16;
            if (i + 1 < bytes.size()) v |= std::uint8_t(bytes[i + 1]) << 8;
            out.push_back(kAlphabet[(v >> 18) & 63]);
            out.push_back(kAlphabet[(v >> 12) & 63]);
            out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
            out.push_back('=');
        }
        return out;
    }

private:
    static std::size_t Components(const std::string& type) {
        if (type == "VEC2") return 2;
        if (type == "VEC3") return 3;
        if (type == "VEC4") return 4;
        return 1;
    }
    static void PutU32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
};

}  // namespace testsupport
