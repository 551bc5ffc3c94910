#include "engine/GltfLoader.h"

#include "engine/FileLimits.h"
#include "support/GltfBuilder.h"
#include "support/PngFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>

using Glimmerstack::GltfAsset;
using Glimmerstack::GltfLoader;
using testsupport::GltfBuilder;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// A unit quad in the XY plane (z = 2 in the file), +Z normals, U along +X, V along +Y.
nlohmann::json QuadPrimitive(GltfBuilder& b) {
    return b.Triangles({0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2}, {0, 1, 2, 0, 2, 3},
                       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1});
}

GltfAsset LoadGlb(const TempDir& dir, const GltfBuilder& b, const std::string& name = "model.glb") {
    return GltfLoader::Load(dir.Write(name, b.Glb()));
}

std::string LoadError(const std::string& path) {
    try {
        GltfLoader::Load(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

std::uint32_t ReadLe32(const std::string& s, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

std::string Indexed(const char* list, std::uint64_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

void ExpectVec3(const glm::vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

}  // namespace

TEST(GltfLoader, GlbQuadIsMirroredAlongZ) {
    TempDir dir;
    GltfBuilder b;
    b.AddMesh({QuadPrimitive(b)}, "Quad");
    b.doc["nodes"] = {{{"name", "N"}, {"mesh", 0}}};
    b.doc["scenes"] = {{{"nodes", {0}}}};
    b.doc["scene"] = 0;
    const GltfAsset a = LoadGlb(dir, b);

    ASSERT_EQ(a.meshes.size(), 1u);
    const auto& m = a.meshes[0];
    EXPECT_EQ(m.name, "Quad");
    ASSERT_EQ(m.vertices.size(), 4u);
    ExpectVec3(m.vertices[2].position, 1, 1, -2);
    ExpectVec3(m.vertices[2].normal, 0, 0, -1);
    EXPECT_EQ(m.vertices[2].uv, glm::vec2(1, 1));
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].indexCount, 6u);
    EXPECT_EQ(m.parts[0].material, -1);
    EXPECT_EQ(a.rootNode, 0);
    ASSERT_EQ(a.nodes.size(), 1u);
    EXPECT_EQ(a.nodes[0].name, "N");
    EXPECT_EQ(a.nodes[0].mesh, 0);
}

TEST(GltfLoader, MissingFileWarnsAndThrows) {
    TempDir dir;
    const std::string path = dir.path() + "/absent.glb";
    std::string error;
    const std::string err = testsupport::CaptureStderr([&] { error = LoadError(path); });
    const std::string expected = "GltfLoader::Load: file does not exist: " + path + " resolved=\"" + path + "\"";
    EXPECT_EQ(error, expected);
    EXPECT_EQ(err, "[WARN] " + expected + "\n");
}

namespace {

std::string Png(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
    std::string out;
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
                           &out, w, h, 4, px.data(), w * 4);
    return out;
}

// q and -q are the same rotation.
void ExpectQuat(const glm::quat& q, float x, float y, float z, float w) {
    const float sign = (q.x * x + q.y * y + q.z * z + q.w * w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, x, 1e-5f);
    EXPECT_NEAR(sign * q.y, y, 1e-5f);
    EXPECT_NEAR(sign * q.z, z, 1e-5f);
    EXPECT_NEAR(sign * q.w, w, 1e-5f);
}

}  // namespace

TEST(GltfLoader, NodesAreMirroredIncludingDefaults) {
    const float s = std::sqrt(0.5f);
    const glm::quat general = glm::normalize(glm::quat(0.9f, 0.1f, 0.2f, 0.3f));  // (w, x, y, z)
    TempDir dir;
    GltfBuilder b;
    b.doc["nodes"] = {
        {{"name", "plain"}},
        {{"translation", {1, 2, 3}}},
        {{"rotation", {0, s, 0, s}}},                                    // +90 about +Y
        {{"scale", {2, 2, 2}}},
        {{"rotation", {general.x, general.y, general.z, general.w}}, {"scale", {1, 2, 3}}},
        {{"rotation", {0.3, 0.4, 0.5, 0.6}}, {"scale", {0, 1, 1}}},      // zero column: kept as read
        {{"matrix", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}}},  // not decomposed
        {{"rotation", {0, 0, 0, 2}}},                                    // not normalised in the file
    };
    const GltfAsset a = LoadGlb(dir, b);
    ASSERT_EQ(a.nodes.size(), 8u);
    ExpectQuat(a.nodes[0].rotation, 0, 0, 0, 1);
    EXPECT_EQ(a.nodes[0].scale, glm::vec3(1));
    EXPECT_EQ(a.nodes[1].translation, glm::vec3(1, 2, -3));
    ExpectQuat(a.nodes[2].rotation, 0, -s, 0, s);  // -90 about +Y
    ExpectQuat(a.nodes[3].rotation, 0, 0, 0, 1);
    ExpectVec3(a.nodes[3].scale, 2, 2, 2);
    ExpectQuat(a.nodes[4].rotation, -general.x, -general.y, general.z, general.w);
    ExpectVec3(a.nodes[4].scale, 1, 2, 3);
    const glm::quat kept = a.nodes[5].rotation;
    EXPECT_EQ(glm::vec4(kept.x, kept.y, kept.z, kept.w), glm::vec4(0.3f, 0.4f, 0.5f, 0.6f));
    EXPECT_EQ(a.nodes[5].scale, glm::vec3(0, 1, 1));
    EXPECT_EQ(a.nodes[6].translation, glm::vec3(0));
    ExpectQuat(a.nodes[6].rotation, 0, 0, 0, 1);
    EXPECT_EQ(a.nodes[6].scale, glm::vec3(1));
    ExpectQuat(a.nodes[7].rotation, 0, 0, 0, 1);  // unit after the split
    ExpectVec3(a.nodes[7].scale, 1, 1, 1);
    EXPECT_EQ(a.rootNode, -1);  // no default scene
}

TEST(GltfLoader, NodeTreeAndDefaultScene) {
    TempDir dir;
    GltfBuilder b;
    b.doc["nodes"] = {{{"name", "a"}}, {{"name", "b"}, {"children", {3, 0}}}, {{"name", "c"}}, {{"name", "d"}}};
    b.doc["scenes"] = {{{"nodes", {2}}}, {{"nodes", {1, 2}}}};
    b.doc["scene"] = 1;
    const GltfAsset a = LoadGlb(dir, b);
    EXPECT_EQ(a.nodes[1].children, (std::vector<std::int32_t>{3, 0}));
    EXPECT_EQ(a.nodes[0].parent, 1);
    EXPECT_EQ(a.nodes[3].parent, 1);
    EXPECT_EQ(a.nodes[2].parent, -1);
    EXPECT_EQ(a.rootNode, 1);
}

TEST(GltfLoader, TangentsFromMirroredDataAndDegenerateUvs) {
    TempDir dir;
    GltfBuilder b;
    // Quad (as in the first test) plus a separate triangle whose three UVs coincide.
    nlohmann::json degenerate = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1, 0, 0, 1},
                                            {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    b.AddMesh({QuadPrimitive(b), degenerate});
    const GltfAsset asset = LoadGlb(dir, b);
    const auto& m = asset.meshes.at(0);
    ASSERT_EQ(m.vertices.size(), 7u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // U grows along +X: tangent +X. Mirroring turned the normal to -Z, so the
        // bitangent (+Y) lies against cross(n, t) = -Y: handedness -1.
        EXPECT_EQ(m.vertices[i].tangent, glm::vec4(1, 0, 0, -1));
    }
    for (int i = 4; i < 7; ++i) EXPECT_EQ(m.vertices[i].tangent, glm::vec4(0, 0, 0, 1));
}

TEST(GltfLoader, PrimitivesAcceptedSkippedAndOffset) {
    TempDir dir;
    GltfBuilder b;
    nlohmann::json first = b.Triangles({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
    first["material"] = 0;
    nlohmann::json second = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 1, 0});
    nlohmann::json strip = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    strip["mode"] = 5;
    nlohmann::json unindexed = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    unindexed.erase("indices");
    nlohmann::json noPosition = unindexed;
    noPosition["attributes"] = {{"NORMAL", unindexed["attributes"]["POSITION"]}};
    noPosition["indices"] = second["indices"];
    // Only a second UV set: uv stays (0, 0); no NORMAL: (0, 1, 0).
    nlohmann::json uv1 = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    uv1["attributes"]["TEXCOORD_1"] = b.AddFloats({1, 1, 1, 1, 1, 1}, "VEC2");
    // No vertices but three (sparse, so unchecked) indices: reaches past its own vertices.
    nlohmann::json past = b.Triangles({}, {});
    past["indices"] = b.AddAccessor(-1, 5125, 3, "SCALAR", {{"sparse", {{"count", 0},
        {"indices", {{"bufferView", 0}, {"componentType", 5125}}}, {"values", {{"bufferView", 0}}}}}});
    b.doc["materials"] = {{{"name", "m"}}};
    b.AddMesh({first, strip, second, unindexed, noPosition, past, uv1});
    b.AddMesh({strip});
    const GltfAsset a = LoadGlb(dir, b);
    ASSERT_EQ(a.meshes.size(), 2u);
    const auto& m = a.meshes[0];
    ASSERT_EQ(m.parts.size(), 3u);
    EXPECT_EQ(m.parts[0].material, 0);
    EXPECT_EQ(m.parts[1].firstIndex, 6u);
    EXPECT_EQ(m.parts[1].indexCount, 3u);
    EXPECT_EQ(m.parts[1].material, -1);
    EXPECT_EQ(m.parts[2].firstIndex, 9u);
    EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + 6, m.indices.end()),
              (std::vector<std::uint32_t>{6, 5, 4, 7, 8, 9}));
    ASSERT_EQ(m.vertices.size(), 10u);
    EXPECT_EQ(m.vertices[9].uv, glm::vec2(0));
    EXPECT_EQ(m.vertices[9].normal, glm::vec3(0, 1, 0));
    EXPECT_TRUE(a.meshes[1].vertices.empty());
    EXPECT_TRUE(a.meshes[1].parts.empty());
}

TEST(GltfLoader, AccessorReadsConvertComponentTypesAndApplySparse) {
    TempDir dir;
    GltfBuilder b;
    nlohmann::json p = b.Triangles({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2});
    const std::int16_t normals[] = {0, 0, 32767, 0, -32767, 0, 16384, 0, 0};  // normalised SHORT
    p["attributes"]["NORMAL"] = b.AddAccessor(b.AddView(normals, sizeof normals), 5122, 3, "VEC3", {{"normalized", true}});
    const std::uint8_t uvs[] = {255, 0, 51, 102, 7, 9};  // one normalised UBYTE pair, then cast
    p["attributes"]["TEXCOORD_0"] = b.AddAccessor(b.AddView(uvs, 6), 5121, 3, "VEC2", {{"normalized", true}});
    b.AddMesh({p});
    // Same positions, with vertex 1 replaced sparsely, read as plain UBYTE with stride 4.
    const std::uint8_t packed[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    const std::uint16_t sparseIndex[] = {1};
    const float sparseValue[] = {10, 20, 30};
    nlohmann::json q = b.Triangles({0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2});
    q["attributes"]["POSITION"] = b.AddAccessor(b.AddView(packed, 12, 4), 5121, 3, "VEC3");
    q["attributes"]["TEXCOORD_0"] = b.AddAccessor(-1, 5126, 3, "VEC2", {{"sparse", {{"count", 1},
        {"indices", {{"bufferView", b.AddView(sparseIndex, 2)}, {"componentType", 5123}}},
        {"values", {{"bufferView", b.AddView(sparseValue, 8)}}}}}});
    q["attributes"]["NORMAL"] = b.AddFloats({1, 2, 3, 4, 5, 6}, "VEC2");  // z reads as 0
    b.doc["accessors"][q["attributes"]["POSITION"].get<int>()]["sparse"] = {{"count", 1},
        {"indices", {{"bufferView", b.AddView(sparseIndex, 2)}, {"componentType", 5123}}},
        {"values", {{"bufferView", b.AddView(packed, 3)}, {"byteOffset", 0}}}};
    b.AddMesh({q});
    const GltfAsset a = LoadGlb(dir, b);
    const auto& v = a.meshes.at(0).vertices;
    ExpectVec3(v[0].normal, 0, 0, -1);
    ExpectVec3(v[1].normal, 0, -1, 0);
    ExpectVec3(v[2].normal, 16384.0f / 32767.0f, 0, 0);
    EXPECT_NEAR(v[0].uv.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v[1].uv.y, 0.4f, 1e-6f);
    const auto& w = a.meshes.at(1).vertices;
    ExpectVec3(w[0].position, 1, 2, -3);
    ExpectVec3(w[1].position, 1, 2, -3);  // sparse value (1, 2, 3) at index 1
    ExpectVec3(w[2].position, 7, 8, -9);
    EXPECT_EQ(w[0].uv, glm::vec2(0));      // no view: zeros
    EXPECT_EQ(w[1].uv, glm::vec2(10, 20));
    ExpectVec3(w[1].normal, 3, 4, 0);
}

TEST(GltfLoader, MaterialsAndTextures) {
    TempDir dir;
    GltfBuilder b;
    b.doc["images"] = {{{"name", "i0"}}};
    b.doc["textures"] = {{{"source", 0}}, nlohmann::json::object(), {{"source", 0}}};
    b.doc["materials"] = {
        {{"name", "plain"}, {"normalTexture", {{"index", 2}}}},
        {{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1, 0.5}}, {"metallicFactor", 0.1},
                                   {"roughnessFactor", 0.2}, {"baseColorTexture", {{"index", 1}}},
                                   {"metallicRoughnessTexture", {{"index", 2}, {"texCoord", 1}}}}}},
    };
    const GltfAsset a = LoadGlb(dir, b);
    EXPECT_EQ(a.textureToImage, (std::vector<std::int32_t>{0, -1, 0}));
    ASSERT_EQ(a.materials.size(), 2u);
    const auto& plain = a.materials[0];
    EXPECT_EQ(plain.name, "plain");
    EXPECT_EQ(plain.baseColorFactor, glm::vec4(1));
    EXPECT_EQ(plain.metallicFactor, 1.0f);
    EXPECT_EQ(plain.roughnessFactor, 1.0f);
    EXPECT_EQ(plain.baseColorTexture, -1);
    EXPECT_EQ(plain.metallicRoughnessTexture, -1);
    EXPECT_EQ(plain.normalTexture, 2);
    const auto& pbr = a.materials[1];
    EXPECT_EQ(pbr.baseColorFactor, glm::vec4(0.5f, 0.25f, 1, 0.5f));
    EXPECT_FLOAT_EQ(pbr.metallicFactor, 0.1f);
    EXPECT_FLOAT_EQ(pbr.roughnessFactor, 0.2f);
    EXPECT_EQ(pbr.baseColorTexture, 1);
    EXPECT_EQ(pbr.metallicRoughnessTexture, 2);
    EXPECT_EQ(pbr.normalTexture, -1);
}

TEST(GltfLoader, ImagesFromViewsAndFilesAsWritten) {
    TempDir dir;
    const std::string red = Png(2, 1, 255, 0, 0), green = Png(1, 3, 0, 255, 0);
    dir.Write("tex/green.png", green);
    dir.Write("tex/a%20b.png", green);  // the file name really holds the escape
    GltfBuilder b;
    const int view = b.AddView(red.data(), red.size());
    b.doc["images"] = {
        {{"name", "embedded"}, {"bufferView", view}, {"mimeType", "image/png"}},
        {{"name", "external"}, {"uri", "tex/green.png"}},
        {{"name", "neither"}},
        {{"name", "both"}, {"uri", "tex/green.png"}, {"bufferView", view}},  // the view wins
        {{"name", "escaped"}, {"uri", "tex/a%20b.png"}},
        {{"name", "data"}, {"uri", "data:image/png;base64," + GltfBuilder::Base64(red)}},
        {{"name", "empty uri"}, {"uri", ""}},
        {{"name", "absolute"}, {"uri", dir.path() + "/tex/green.png"}},
        {{"name", "not an image"}, {"uri", "model.glb"}},
    };
    for (int i = 0; i < 9; ++i) b.Append("textures", {{"source", i}});
    const GltfAsset a = LoadGlb(dir, b);
    ASSERT_EQ(a.images.size(), 9u);
    // "both" reads the bytes "embedded" decoded, "absolute" the file "external" decoded: each
    // keeps its place without pixels, and its texture leads to the image that holds them.
    EXPECT_EQ(a.textureToImage, (std::vector<std::int32_t>{0, 1, 2, 0, 4, 5, 6, 1, 8}));
    struct Expect { int w, h; std::uint8_t g; };
    const Expect expected[] = {{2, 1, 0}, {1, 3, 255}, {0, 0, 0}, {0, 0, 0}, {1, 3, 255},
                               {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (std::size_t i = 0; i < a.images.size(); ++i) {
        const auto& im = a.images[i];
        SCOPED_TRACE(im.name);
        EXPECT_EQ(im.width, expected[i].w);
        EXPECT_EQ(im.height, expected[i].h);
        EXPECT_EQ(im.channels, expected[i].w ? 4 : 0);
        ASSERT_EQ(im.pixels.size(), static_cast<std::size_t>(expected[i].w * expected[i].h * 4));
        if (!im.pixels.empty()) {
            EXPECT_EQ(im.pixels[1], expected[i].g);
            EXPECT_EQ(im.pixels[3], 255);
        }
    }
    EXPECT_EQ(a.images[0].pixels[0], 255);
}

TEST(GltfLoader, BuffersFromFilesDataUrisAndNowhere) {
    TempDir dir;
    GltfBuilder b;
    b.AddMesh({b.Triangles({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2})});
    // External file named with an escape ("+" stays as written), longer than needed.
    dir.Write("bin/my file+1.bin", b.bin + "trailing");
    EXPECT_EQ(GltfLoader::Load(dir.Write("ext.gltf", b.GltfWithFile("bin/my%20file+1.bin"))).meshes[0].vertices[2].position,
              glm::vec3(7, 8, -9));
    EXPECT_EQ(GltfLoader::Load(dir.Write("data.gltf", b.GltfWithDataUri())).meshes[0].vertices[1].position,
              glm::vec3(4, 5, -6));
    // A uri-less buffer in a .gltf has no data: accessors read zeros, images come out empty.
    GltfBuilder c = b;
    const std::string png = Png(1, 1, 1, 2, 3);
    c.doc["images"] = {{{"bufferView", c.AddView(png.data(), png.size())}}};
    const GltfAsset a = GltfLoader::Load(dir.Write("nodata.gltf", c.Json()));
    EXPECT_EQ(a.meshes[0].vertices[2].position, glm::vec3(0));
    EXPECT_EQ(a.images[0].width, 0);
}

// Every failure names the step, the file and why, with the place in the document when the
// reason lies there; a reason that names the file itself follows the step directly.
TEST(GltfLoader, EachFailingStepHasItsText) {
    TempDir dir;
    GltfBuilder ok;
    ok.AddMesh({ok.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    const std::string glb = ok.Glb();
    auto glbWith = [&](auto edit) { GltfBuilder b = ok; edit(b); return b.Glb(); };
    // `reason` follows "glTF error: <step>: <path>"; "%d" stands for the test's folder.
    struct Case { const char* what; std::string file; const char* step; std::string reason; const char* name = "x.glb"; };
    std::string versionOne = glb;
    versionOne[4] = 1;
    std::string shortBin = glb;
    shortBin[12 + 8 + ReadLe32(glb, 12)] = 4;  // BIN chunk claims 4 bytes, buffer wants more
    const std::string glbSize = std::to_string(glb.size());
    const Case cases[] = {
        {"too short", "glTF", "parse_file", " is 4 bytes, too short for a glTF file"},
        {"empty", "", "parse_file", " is empty"},
        {"invalid json", "{\"asset\": {\"version\": \"2.0\"}", "parse_file",
         ": not valid JSON: parse error at line 1, column 29: syntax error while parsing object - unexpected end of input; "
         "expected '}'", "x.gltf"},
        {"json not an object", "[1, 2, 3, 4, 5, 6, 7]", "parse_file", ": the JSON is not an object", "x.gltf"},
        {"asset version 1", R"({"asset": {"version": "1.0"}})", "parse_file", ": asset.version: \"1.0\" is older than 2.0",
         "x.gltf"},
        {"GLB version 1", versionOne, "parse_file", ": GLB version 1, not 2"},
        {"truncated GLB", glb.substr(0, glb.size() - 4), "parse_file",
         ": the GLB header gives " + glbSize + " bytes, the file has " + std::to_string(glb.size() - 4)},
        {"translation of 2", R"({"nodes": [{"translation": [1, 2]}]})", "parse_file",
         ": nodes[0].translation: not an array of 3 numbers", "x.gltf"},
        {"baseColorFactor of 3", R"({"materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1]}}]})",
         "parse_file", ": materials[0].pbrMetallicRoughness.baseColorFactor: not an array of 4 numbers", "x.gltf"},
        {"string count", glbWith([](GltfBuilder& b) { b.doc["accessors"][0]["count"] = "3"; }), "parse_file",
         ": accessors[0].count: not a number"},
        {"mesh index out of range", glbWith([](GltfBuilder& b) { b.doc["nodes"] = {{{"mesh", 1}}}; }), "parse_file",
         ": nodes[0].mesh: index 1 is out of range (there are 1)"},
        {"attribute index out of range",
         glbWith([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 9; }), "parse_file",
         ": meshes[0].primitives[0].attributes.NORMAL: index 9 is out of range (there are 2)"},
        {"child listed twice", R"({"nodes": [{"children": [2]}, {"children": [2]}, {}]})", "parse_file",
         ": nodes[2]: a child of both nodes[0] and nodes[1]", "x.gltf"},
        {"scene root with a parent", R"({"nodes": [{"children": [1]}, {}], "scenes": [{"nodes": [1]}]})", "parse_file",
         ": scenes[0].nodes[0]: nodes[1] is a child of nodes[0], not a root", "x.gltf"},
        {"default scene out of range", R"({"scenes": [], "scene": 0})", "parse_file",
         ": scene: index 0 is out of range (there are 0)", "x.gltf"},
        {"missing .bin", ok.GltfWithFile("absent.bin"), "load_buffers", ": buffers[0]: %d/absent.bin does not exist", "x.gltf"},
        {"short .bin", ok.GltfWithFile("short.bin"), "load_buffers",
         ": buffers[0]: %d/short.bin is 8 bytes, shorter than the 48 of its byteLength", "x.gltf"},
        {"remote uri", ok.GltfWithFile("http://host/x.bin"), "load_buffers",
         ": buffers[0]: the remote URI http://host/x.bin is not loaded", "x.gltf"},
        {"data uri without base64", ok.Json({{"uri", "data:application/octet-stream,AAAA"}}), "load_buffers",
         ": buffers[0]: a data URI that is not base64", "x.gltf"},
        {"bad base64 character", ok.Json({{"uri", "data:;base64,!" + std::string(64, 'A')}}), "load_buffers",
         ": buffers[0]: its data URI is not base64 for the 48 bytes of its byteLength", "x.gltf"},
        {"base64 too short", ok.Json({{"uri", "data:;base64,AAAA"}}), "load_buffers",
         ": buffers[0]: its data URI holds fewer than the 48 bytes of its byteLength", "x.gltf"},
        {"BIN chunk shorter than buffer 0", shortBin, "load_buffers",
         ": buffers[0]: its byteLength is 48, the GLB's BIN chunk holds 4 bytes"},
        {"accessor past its view", glbWith([](GltfBuilder& b) { b.doc["accessors"][0]["count"] = 4; }), "validate",
         ": accessors[0]: its 4 elements need 48 bytes of bufferViews[0], which has 36"},
        {"bad component type", glbWith([](GltfBuilder& b) { b.doc["accessors"][0]["componentType"] = 5124; }), "validate",
         ": accessors[0]: componentType 5124 is not a glTF component type"},
        {"bad element type", glbWith([](GltfBuilder& b) { b.doc["accessors"][0]["type"] = "VEC5"; }), "validate",
         ": accessors[0]: type \"VEC5\" is not a glTF element type"},
        {"index past vertices", glbWith([](GltfBuilder& b) { b.doc["accessors"][0]["count"] = 2; b.doc["bufferViews"][0]["byteLength"] = 24; }),
         "validate", ": meshes[0].primitives[0]: index 2 of its indices (accessors[1]) is past its 2 vertices"},
        {"float indices", glbWith([](GltfBuilder& b) { b.doc["accessors"][1]["componentType"] = 5126; }), "validate",
         ": meshes[0].primitives[0]: its indices (accessors[1]) are not unsigned integer scalars"},
        {"mode 7", glbWith([](GltfBuilder& b) { b.doc["meshes"][0]["primitives"][0]["mode"] = 7; }), "validate",
         ": meshes[0].primitives[0]: mode 7 is not one of glTF's 0 to 6"},
        {"attribute counts differ", glbWith([](GltfBuilder& b) {
             b.doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = b.AddFloats({0, 0, 1, 0}, "VEC2");
         }), "validate", ": meshes[0].primitives[0]: TEXCOORD_0 has 2 elements, POSITION 3"},
    };
    dir.Write("short.bin", ok.bin.substr(0, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write(c.name, c.file);
        std::string reason = c.reason;
        if (const std::size_t at = reason.find("%d"); at != std::string::npos) reason.replace(at, 2, dir.path());
        EXPECT_EQ(LoadError(path), std::string("glTF error: ") + c.step + ": " + path + reason);
    }
}

// A map or model that cannot be parsed names its file and why: a directory, an empty file, a
// FIFO, a file that cannot be read (unless root runs the test), and a truncated file found
// through the asset search (reported by its resolved path).
TEST(GltfLoader, AFileThatCannotBeParsedIsNamed) {
    TempDir dir;
    const std::string folder = dir.path() + "/folder.glb";
    fs::create_directories(folder);
    EXPECT_EQ(LoadError(folder), "glTF error: parse_file: " + folder + " is a directory, not a file");
    const std::string empty = dir.Write("empty.glb", "");
    EXPECT_EQ(LoadError(empty), "glTF error: parse_file: " + empty + " is empty");
    const std::string fifo = dir.path() + "/fifo.glb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadError(fifo), "glTF error: parse_file: " + fifo + " is not a regular file");

    const std::string locked = dir.Write("locked.glb", "glTF");
    fs::permissions(locked, fs::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(LoadError(locked), "glTF error: parse_file: cannot read " + locked + ": Permission denied");
    }

    GltfBuilder b;
    b.AddMesh({b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    const std::string glb = b.Glb();
    const std::string truncated = dir.Write("assets/maps/Truncated.glb", glb.substr(0, glb.size() / 2));
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    EXPECT_EQ(LoadError("assets/maps/Truncated.glb"), "glTF error: parse_file: " + truncated + ": the GLB header gives " +
                                                          std::to_string(glb.size()) + " bytes, the file has " +
                                                          std::to_string(glb.size() / 2));
}

namespace {

constexpr std::uintmax_t kMiB = std::uintmax_t{1} << 20;
constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;

// The first bytes of a GLB: header and a JSON chunk header claiming `jsonLength` bytes.
std::string GlbHead(std::uint32_t total, std::uint32_t jsonLength) {
    std::string head = "glTF";
    for (const std::uint32_t v : {2u, total, jsonLength, 0x4E4F534Au}) head.append(reinterpret_cast<const char*>(&v), 4);
    return head;
}

}  // namespace

// A model or buffer over its kind's limit fails at once (no 2 GiB read), naming the file and the limit.
TEST(GltfLoader, FilesOverTheirLimitsFailNamingFileAndLimit) {
    TempDir dir;
    GltfBuilder ok;
    ok.AddMesh({ok.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    const std::string map = dir.WriteSparse("MapDynamic.glb", 2 * kGiB, GlbHead(0xFFFFFFF0u, 64));
    const std::string json = dir.WriteSparse("big.gltf", 300 * kMiB, "{\"asset\": {\"version\": \"2.0\"}}");
    const std::string jsonChunk =
        dir.WriteSparse("json.glb", 300 * kMiB + 20, GlbHead(300 * kMiB + 20, static_cast<std::uint32_t>(300 * kMiB)));
    const std::string bin = dir.WriteSparse("big.bin", 2 * kGiB);
    const std::string external = dir.Write("external.gltf", ok.GltfWithFile("big.bin"));
    const std::string dataUri =
        dir.Write("datauri.gltf", ok.Json({{"uri", "data:;base64,AAAA"}, {"byteLength", std::uint64_t{1} << 50}}));
    struct Case { const char* what; std::string path; std::string error; };
    const Case cases[] = {
        {"a 2 GiB map", map, "glTF error: parse_file: " + map + " is 2147483648 bytes, over the 1 GiB limit for a binary glTF file or buffer"},
        {"a JSON glTF over its limit", json, "glTF error: parse_file: " + json + " is 314572800 bytes, over the 256 MiB limit for a glTF file"},
        {"a GLB whose JSON is over that limit", jsonChunk,
         "glTF error: parse_file: " + jsonChunk + " has 314572800 bytes of JSON, over the 256 MiB limit for a glTF file"},
        {"a 2 GiB external buffer", external, "glTF error: load_buffers: " + external + ": buffers[0]: " + bin +
                                                  " is 2147483648 bytes, over the 1 GiB limit for a binary glTF file or buffer"},
        {"a data URI claiming more than its text holds", dataUri, "glTF error: load_buffers: " + dataUri +
             ": buffers[0]: its data URI holds fewer than the 1125899906842624 bytes of its byteLength"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadError(c.path), c.error);
    }
}

// A small file of many tiny values would parse into gigabytes: values past the limit are counted
// before anything is built, and the file is refused naming the limit; one value fewer loads.
TEST(GltfLoader, JsonIsBoundedByItsCountOfValues) {
    TempDir dir;
    const std::size_t limit = Glimmerstack::fileLimits::kGltfJsonValues;
    // The root object, "asset", its version and the array are four values; the zeros the rest.
    auto withZeros = [](std::size_t zeros) {
        std::string json = R"({"asset": {"version": "2.0"}, "extras": [0)";
        json.reserve(json.size() + 2 * zeros + 4);
        for (std::size_t i = 1; i < zeros; ++i) json += ",0";
        return json + "]}";
    };
    const std::string atLimit = dir.Write("at.gltf", withZeros(limit - 4));
    EXPECT_EQ(LoadError(atLimit), "loaded");
    const std::string over = dir.Write("over.gltf", withZeros(limit - 3));
    EXPECT_EQ(LoadError(over), "glTF error: parse_file: " + over + " holds more than " + std::to_string(limit) +
                                   " JSON values, over the limit for a glTF file");
}

// A buffer or image that is a FIFO, a device or a directory is never opened: the load fails or
// the image comes out empty at once, instead of waiting for a writer that never comes.
TEST(GltfLoader, BuffersAndImagesThatAreNotRegularFilesAreNotOpened) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() + "/pipe.bin").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path() + "/pipe.png").c_str(), 0600), 0);
    GltfBuilder ok;
    ok.AddMesh({ok.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})});
    const std::pair<const char*, const char*> buffers[] = {{"pipe.bin", " is not a regular file"},
                                                            {"sub", " is a directory, not a file"}};
    fs::create_directories(dir.path() + "/sub");
    for (const auto& [uri, why] : buffers) {
        SCOPED_TRACE(uri);
        const std::string path = dir.Write("x.gltf", ok.GltfWithFile(uri));
        EXPECT_EQ(LoadError(path), "glTF error: load_buffers: " + path + ": buffers[0]: " + dir.path() + "/" + uri + why);
    }
    GltfBuilder b;
    b.doc["images"] = {{{"uri", "pipe.png"}}, {{"uri", "/dev/zero"}}};
    GltfAsset a;
    EXPECT_EQ(testsupport::CaptureStderr([&] { a = LoadGlb(dir, b); }), "");
    ASSERT_EQ(a.images.size(), 2u);
    EXPECT_TRUE(a.images[0].pixels.empty());
    EXPECT_TRUE(a.images[1].pixels.empty());
}

// An image whose header declares a side over the texture limit, or whose file is over the image
// limit, is not decoded: it comes out empty like an undecodable one, with a warning naming it.
TEST(GltfLoader, ImagesOverTheirLimitsAreSkippedWithAWarning) {
    TempDir dir;
    const int side = Glimmerstack::fileLimits::kTextureMaxSide;
    dir.Write("tex/wide.png", testsupport::PngDeclaring(side + 1, 1));
    dir.Write("tex/edge.png", Png(side, 1, 0, 255, 0));
    const std::string big = dir.WriteSparse("tex/big.png", 300 * kMiB, testsupport::PngDeclaring(4, 4));
    const std::string huge = testsupport::PngDeclaring(16384, 16384);
    GltfBuilder b;
    b.doc["images"] = {
        {{"name", "huge"}, {"bufferView", b.AddView(huge.data(), huge.size())}},
        {{"uri", "tex/wide.png"}},
        {{"name", "at the limit"}, {"uri", "tex/edge.png"}},
        {{"uri", "tex/big.png"}},
        {{"name", "cut"}, {"uri", "tex/absent.png"}},
    };
    const std::string model = dir.Write("model.glb", b.Glb());
    GltfAsset a;
    const std::string err = testsupport::CaptureStderr([&] { a = GltfLoader::Load(model); });
    const std::string tag = "[WARN] GltfLoader::Load: image skipped: ";
    const std::string limit = "pixels, over the " + std::to_string(side) + " pixel limit for a side";
    EXPECT_EQ(err, tag + model + " image 0 \"huge\" is 16384 x 16384 " + limit + "\n" +
                   tag + dir.path() + "/tex/wide.png is " + std::to_string(side + 1) + " x 1 " + limit + " (in " + model + ")\n" +
                   tag + big + " is 314572800 bytes, over the 256 MiB limit for an image file (in " + model + ")\n");
    ASSERT_EQ(a.images.size(), 5u);
    for (std::size_t i : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.images[i].width, 0);
        EXPECT_TRUE(a.images[i].pixels.empty());
    }
    EXPECT_EQ(a.images[0].name, "huge");
    EXPECT_EQ(a.images[2].width, side);
    EXPECT_EQ(a.images[2].pixels.size(), static_cast<std::size_t>(side) * 4);
}

namespace {

// A mesh of `primitives` primitives that all read one POSITION accessor of `vertices` elements
// and one index accessor of `indices`, both without a buffer view (legal: zeros), so the file
// stays a few hundred bytes whatever it asks for.
GltfBuilder SharedZeros(std::uint64_t vertices, std::uint64_t indices, int primitives) {
    GltfBuilder b;
    const int position = b.AddAccessor(-1, 5126, vertices, "VEC3");
    const int index = b.AddAccessor(-1, 5125, indices, "SCALAR");
    const nlohmann::json primitive = {{"attributes", {{"POSITION", position}}}, {"indices", index}};
    b.AddMesh(nlohmann::json::array());
    for (int i = 0; i < primitives; ++i) b.doc["meshes"][0]["primitives"].push_back(primitive);
    return b;
}

}  // namespace

// What a file's meshes build is summed over every primitive, also those that share accessors,
// and a file past a limit is refused before a vertex is built: small files can ask for no more
// than the limits, and no count (not even one past 64 bits when summed) reaches an allocation.
TEST(GltfLoader, WhatTheMeshesBuildIsBoundedBeforeItIsBuilt) {
    TempDir dir;
    const std::uint64_t maxVertices = Glimmerstack::fileLimits::kGltfVertices;
    const std::uint64_t maxIndices = Glimmerstack::fileLimits::kGltfIndices;
    const std::string vertexLimit = " vertices, over the " + std::to_string(maxVertices) + " vertex limit for a glTF file";
    const std::string indexLimit = " indices, over the " + std::to_string(maxIndices) + " index limit for a glTF file";
    // 87,000 real vertices once, read by 1,000 primitives.
    GltfBuilder reused;
    const nlohmann::json once = reused.Triangles(std::vector<float>(87000 * 3, 1.0f), {0, 1, 2});
    reused.AddMesh(nlohmann::json::array());
    for (int i = 0; i < 1000; ++i) reused.doc["meshes"][0]["primitives"].push_back(once);
    struct Case { const char* what; GltfBuilder model; std::string reason; };
    const Case cases[] = {
        {"20,000,000 zero positions read by 3 primitives", SharedZeros(20'000'000, 3, 3), "60000000" + vertexLimit},
        {"a count of 4294967295", SharedZeros(4294967295u, 3, 1), "4294967295" + vertexLimit},
        {"87,000 vertices read by 1,000 primitives", reused, "87000000" + vertexLimit},
        {"one past the vertex limit over two primitives", SharedZeros(maxVertices / 2 + 1, 3, 2),
         std::to_string(maxVertices + 2) + vertexLimit},
        {"10,000 indices read by 2,000 primitives", SharedZeros(3, 10'000, 2000), "20000000" + indexLimit},
        {"counts whose sum passes 64 bits", SharedZeros(std::numeric_limits<std::int64_t>::max(), 3, 3),
         "18446744073709551615" + vertexLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("model.glb", c.model.Glb());
        EXPECT_EQ(LoadError(path), "glTF error: meshes: " + path + ": its meshes build " + c.reason);
    }

    // Exactly at both limits, the file loads.
    const GltfAsset a = GltfLoader::Load(dir.Write("limit.glb", SharedZeros(maxVertices, maxIndices, 1).Glb()));
    EXPECT_EQ(a.meshes[0].vertices.size(), maxVertices);
    EXPECT_EQ(a.meshes[0].indices.size(), maxIndices);
}

// An image source is decoded once, however many images and textures use it: the later images
// keep their names and places but hold no pixels, and their textures lead to the decoded one. A
// shared source refused for its side is refused (and reported) once too.
TEST(GltfLoader, EachImageSourceIsDecodedOnce) {
    TempDir dir;
    const std::string small = Png(8, 8, 1, 2, 3);
    const std::string huge = testsupport::PngDeclaring(8192, 8192);
    GltfBuilder b;
    const int smallView = b.AddView(small.data(), small.size());
    const int hugeView = b.AddView(huge.data(), huge.size());
    for (int i = 0; i < 24; ++i) {
        b.Append("images", {{"name", "i" + std::to_string(i)}, {"bufferView", i < 12 ? smallView : hugeView}});
        b.Append("textures", {{"source", i}});
    }
    const std::string model = dir.Write("model.glb", b.Glb());
    GltfAsset a;
    const std::string err = testsupport::CaptureStderr([&] { a = GltfLoader::Load(model); });

    EXPECT_EQ(err, "[WARN] GltfLoader::Load: image skipped: " + model + " image 12 \"i12\" is 8192 x 8192 pixels, over the " +
                       std::to_string(Glimmerstack::fileLimits::kTextureMaxSide) + " pixel limit for a side\n");
    ASSERT_EQ(a.images.size(), 24u);
    ASSERT_EQ(a.textureToImage.size(), 24u);
    EXPECT_EQ(a.images[0].width, 8);
    EXPECT_EQ(a.images[0].pixels.size(), 8u * 8u * 4u);
    for (std::size_t i = 1; i < 24; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.images[i].name, "i" + std::to_string(i));
        EXPECT_EQ(a.images[i].width, 0);
        EXPECT_TRUE(a.images[i].pixels.empty());
        EXPECT_EQ(a.textureToImage[i], i < 12 ? 0 : 12);
    }
}

// The pixels the images' headers declare are summed over every distinct source before each is
// decoded; the image that would pass the limit fails the load, naming it and the limit. Sources
// used again add nothing. (The images declare their size and then hold no data: nothing decodes.)
TEST(GltfLoader, DecodedPixelsAreBoundedOverAllImageSources) {
    TempDir dir;
    const int side = Glimmerstack::fileLimits::kTextureMaxSide;
    const std::uint64_t perImage = std::uint64_t(side) * side;
    const std::uint64_t fit = Glimmerstack::fileLimits::kGltfImagePixels / perImage;
    const std::string png = testsupport::PngDeclaring(side, side);
    auto model = [&](std::uint64_t sources, int usesEach) {
        GltfBuilder b;
        for (std::uint64_t s = 0; s < sources; ++s) {
            const int view = b.AddView(png.data(), png.size());
            for (int u = 0; u < usesEach; ++u) b.Append("images", {{"bufferView", view}});
        }
        return dir.Write("model.glb", b.Glb());
    };
    EXPECT_EQ(LoadError(model(fit, 1)), "loaded");
    EXPECT_EQ(LoadError(model(fit, 12)), "loaded");
    const std::string over = model(fit + 1, 2);
    EXPECT_EQ(LoadError(over), "glTF error: images: " + over + ": " + Indexed("images", 2 * fit) +
                                   ": decoding it would bring the file's images to " + std::to_string((fit + 1) * perImage) +
                                   " pixels, over the " + std::to_string(Glimmerstack::fileLimits::kGltfImagePixels) +
                                   " pixel limit for a glTF file");
}

// Node checks take one walk over the tree, and a tree is no deeper than the walks that others
// make over it can afford: a chain at the depth limit loads with its links; a chain of 200,000
// nodes is refused for its depth, or as a cycle when it is closed into one.
TEST(GltfLoader, NodeChainsAreCheckedInOneWalkAndBoundedInDepth) {
    TempDir dir;
    auto chain = [](std::uint64_t length) {
        GltfBuilder b;
        nlohmann::json& nodes = b.doc["nodes"] = nlohmann::json::array();
        for (std::uint64_t i = 0; i + 1 < length; ++i) nodes.push_back({{"children", {i + 1}}});
        nodes.push_back(nlohmann::json::object());
        return b;
    };
    const std::uint64_t limit = Glimmerstack::fileLimits::kGltfNodeDepth;
    GltfBuilder deepest = chain(limit);
    deepest.doc["scenes"] = {{{"nodes", {0}}}};
    deepest.doc["scene"] = 0;
    const GltfAsset a = LoadGlb(dir, deepest);
    ASSERT_EQ(a.nodes.size(), limit);
    EXPECT_EQ(a.rootNode, 0);
    EXPECT_EQ(a.nodes[0].parent, -1);
    EXPECT_EQ(a.nodes[limit - 1].parent, static_cast<std::int32_t>(limit - 2));
    EXPECT_EQ(a.nodes[limit - 2].children, std::vector<std::int32_t>{static_cast<std::int32_t>(limit - 1)});

    constexpr std::uint64_t kLong = 200'000;
    GltfBuilder longChain = chain(kLong);
    const std::string deep = dir.Write("deep.glb", longChain.Glb());
    EXPECT_EQ(LoadError(deep), "glTF error: nodes: " + deep + ": " + Indexed("nodes", limit) + ": it lies " +
                                   std::to_string(limit + 1) + " levels deep, over the " + std::to_string(limit) +
                                   " level limit for a glTF file");
    longChain.doc["nodes"][kLong - 1]["children"] = {0};
    const std::string cycle = dir.Write("cycle.glb", longChain.Glb());
    EXPECT_EQ(LoadError(cycle), "glTF error: validate: " + cycle + ": nodes[0]: its parents lead back to it");
}

namespace {

// A GLB touching every part of the loader: two primitives, sparse data, a material with an
// embedded image, a node tree with a default scene.
GltfBuilder RichModel() {
    GltfBuilder b;
    nlohmann::json quad = QuadPrimitive(b);
    quad["material"] = 0;
    nlohmann::json tri = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, {0, 0, 1, 0, 0, 1});
    // Accessors: quad 0-3 (position, normal, uv, indices), triangle 4-6 (position, uv, indices).
    const std::uint8_t sparseIndex[] = {2, 0, 0, 0};
    const float sparseValue[] = {5, 5, 5};
    b.doc["accessors"][tri["attributes"]["POSITION"].get<int>()]["sparse"] = {{"count", 1},
        {"indices", {{"bufferView", b.AddView(sparseIndex, 4)}, {"componentType", 5121}}},
        {"values", {{"bufferView", b.AddView(sparseValue, 12)}}}};
    b.AddMesh({quad, tri}, "rich");
    const std::string png = Png(2, 2, 9, 8, 7);
    b.doc["images"] = {{{"bufferView", b.AddView(png.data(), png.size())}}};
    b.doc["textures"] = {{{"source", 0}}};
    b.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    b.doc["nodes"] = {{{"children", {1}}, {"rotation", {0, 0.6, 0, 0.8}}}, {{"mesh", 0}, {"translation", {1, 2, 3}}}};
    b.doc["scenes"] = {{{"nodes", {0}}}};
    b.doc["scene"] = 0;
    return b;
}

}  // namespace

TEST(GltfLoader, HostileFilesFailCleanly) {
    TempDir dir;
    const GltfBuilder rich = RichModel();
    auto with = [&](auto edit) { GltfBuilder b = rich; edit(b); return b.Glb(); };
    const std::string glb = rich.Glb();
    // `reason` follows "glTF error: <step>: <path>: ".
    struct Case { const char* what; std::string file; const char* step; std::string reason; };
    const Case cases[] = {
        {"stride times count overflows", with([](GltfBuilder& b) {
             b.doc["bufferViews"][0]["byteStride"] = 252;  // largest stride glTF allows
             b.doc["accessors"][0]["count"] = std::uint64_t{1} << 62;
         }), "validate", "accessors[0]: its 4611686018427387904 elements need more bytes than a 64-bit size holds"},
        {"offset overflows", with([](GltfBuilder& b) { b.doc["accessors"][0]["byteOffset"] = (std::uint64_t{1} << 63) - 8; }),
         "validate", "accessors[0]: its 4 elements need 9223372036854775848 bytes of bufferViews[0], which has 48"},
        {"view past its buffer", with([](GltfBuilder& b) { b.doc["bufferViews"][1]["byteLength"] = 1 << 20; }), "validate",
         "bufferViews[1]: it ends past the " + std::to_string(rich.bin.size()) + " bytes of buffers[0]"},
        {"view offset overflows", with([](GltfBuilder& b) { b.doc["bufferViews"][1]["byteOffset"] = (std::uint64_t{1} << 63) - 1; }),
         "validate", "bufferViews[1]: it ends past the " + std::to_string(rich.bin.size()) + " bytes of buffers[0]"},
        {"sparse index past count", with([](GltfBuilder& b) {
             const std::uint8_t past[] = {3};
             b.doc["accessors"][4]["sparse"]["indices"]["bufferView"] = b.AddView(past, 1);
         }), "validate", "accessors[4]: sparse index 3 is not below its count 3"},
        {"sparse values past their view", with([](GltfBuilder& b) { b.doc["accessors"][4]["sparse"]["count"] = 2; }),
         "validate", "accessors[4]: its 2 sparse values need 24 bytes of bufferViews[8], which has 12"},
        {"sparse count over the count", with([](GltfBuilder& b) { b.doc["accessors"][4]["sparse"]["count"] = std::uint64_t{1} << 62; }),
         "validate", "accessors[4]: sparse.count 4611686018427387904 is more than its count 3"},
        {"node cycle", with([](GltfBuilder& b) {
             b.doc["nodes"][0].erase("children");  // 1 -> 2 -> 1, each with one parent
             b.doc["nodes"][1]["children"] = {2};
             b.doc["nodes"].push_back({{"children", {1}}});
         }), "validate", "nodes[1]: its parents lead back to it"},
        {"self parent", with([](GltfBuilder& b) { b.doc["nodes"][1]["children"] = {1}; }), "parse_file",
         "nodes[1]: a child of both nodes[0] and nodes[1]"},
        {"animation counts", with([](GltfBuilder& b) {
             b.doc["animations"] = {{{"samplers", {{{"input", 0}, {"output", 6}}}}, {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "rotation"}}}}}}}};
         }), "validate", "animations[0].channels[0]: its sampler's output (accessors[6]) has 3 elements for 4 keyframes"},
        {"negative index", with([](GltfBuilder& b) { b.doc["nodes"][0]["mesh"] = -1; }), "parse_file",
         "nodes[0].mesh: index -1 is out of range (there are 1)"},
        {"huge GLB length", [&] { std::string g = glb; g[11] = '\x7f'; return g; }(), "parse_file",
         "the GLB header gives " + std::to_string(ReadLe32(glb, 8) | 0x7f000000u) + " bytes, the file has " +
             std::to_string(glb.size())},
        {"JSON chunk past the file", [&] { std::string g = glb; g[15] = '\x7f'; return g; }(), "parse_file",
         "the GLB's JSON chunk runs past the end of the file"},
        {"BIN chunk past the file", [&] { std::string g = glb; g[12 + 8 + ReadLe32(g, 12) + 3] = '\x7f'; return g; }(),
         "parse_file", "the GLB's BIN chunk runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("hostile.glb", c.file);
        EXPECT_EQ(LoadError(path), std::string("glTF error: ") + c.step + ": " + path + ": " + c.reason);
    }
}

TEST(GltfLoader, HostileButValidFilesLoadSafely) {
    TempDir dir;
    const GltfBuilder rich = RichModel();
    // Count 0 everywhere a primitive reads: loads as an empty part.
    GltfBuilder zero = rich;
    for (auto& a : zero.doc["accessors"]) a["count"] = 0;
    for (auto& a : zero.doc["accessors"]) a.erase("sparse");
    const GltfAsset z = GltfLoader::Load(dir.Write("zero.glb", zero.Glb()));
    ASSERT_EQ(z.meshes[0].parts.size(), 2u);
    EXPECT_TRUE(z.meshes[0].vertices.empty());
    EXPECT_EQ(z.meshes[0].parts[1].indexCount, 0u);

    // A GLB without its BIN chunk: buffer 0 has no data, so reads are zeros and the image is empty.
    const std::string glb = rich.Glb();
    std::string jsonOnly = glb.substr(0, 12 + 8 + ReadLe32(glb, 12));
    const auto total = static_cast<std::uint32_t>(jsonOnly.size());
    std::memcpy(jsonOnly.data() + 8, &total, 4);
    const GltfAsset n = GltfLoader::Load(dir.Write("nobin.glb", jsonOnly));
    EXPECT_EQ(n.meshes[0].vertices[0].position, glm::vec3(0));
    EXPECT_EQ(n.images[0].width, 0);

    // Every prefix of a valid GLB fails cleanly or loads.
    for (std::size_t len = 0; len < glb.size(); len += 7) {
        try {
            GltfLoader::Load(dir.Write("prefix.glb", glb.substr(0, len)));
        } catch (const std::runtime_error&) {
        }
    }
}

// Seeded mutations of a valid GLB: random bytes anywhere, digits rewritten in the JSON (which
// reaches validation and the reads far more often), and truncations. Run under the sanitizer
// build, this is what shows that nothing reads outside what was loaded.
TEST(GltfLoader, SeededMutationsFailCleanlyOrLoad) {
    TempDir dir;
    const std::string glb = RichModel().Glb();
    const std::size_t jsonEnd = 12 + 8 + ReadLe32(glb, 12);
    int loaded = 0, failed = 0;
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        std::mt19937 rng(seed);
        std::string file = glb;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (seed % 3) {
                case 0: file[rng() % file.size()] = static_cast<char>(rng()); break;
                case 1: {
                    std::size_t at = 20 + rng() % (jsonEnd - 20);
                    while (at < jsonEnd && !std::isdigit(static_cast<unsigned char>(file[at]))) ++at;
                    if (at < jsonEnd) file[at] = static_cast<char>('0' + rng() % 10);
                    break;
                }
                default: file[jsonEnd + rng() % (file.size() - jsonEnd)] = static_cast<char>(rng()); break;
            }
        }
        if (seed % 50 == 0) file.resize(rng() % file.size());
        try {
            const GltfAsset a = GltfLoader::Load(dir.Write("mutant.glb", file));
            for (const auto& m : a.meshes)
                for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size()) << "seed " << seed;
            ++loaded;
        } catch (const std::runtime_error&) {
            ++failed;
        }
    }
    // Both outcomes occur, so the mutations reach past the parser.
    EXPECT_GT(loaded, 50);
    EXPECT_GT(failed, 100);
}
