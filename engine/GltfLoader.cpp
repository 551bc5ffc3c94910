#include "engine/GltfLoader.h"

// Index
// [SECTION] Document model      what Load reads of a glTF document, indices checked
// [SECTION] Container           whole-file read, GLB header and chunks
// [SECTION] JSON fields         typed member access; any mismatch fails the parse
// [SECTION] Parsing             JSON -> document model ("parse_file")
// [SECTION] Buffers             GLB BIN chunk, base64 data URIs, files ("load_buffers")
// [SECTION] Validation          ranges, types, counts ("validate")
// [SECTION] Accessor reads      floats and indices, every read bounds-checked
// [SECTION] Images
// [SECTION] Meshes and tangents
// [SECTION] Nodes
// [SECTION] Load
//
// The document layer follows one widely used C glTF reader's decisions, so files that load
// there load here: images with both or neither source are kept (and come out empty when
// nothing decodes), only buffer 0 of a GLB takes the BIN chunk, data URIs need ";base64",
// external files are found next to the glTF file only. Every read is bounds-checked again
// after validation, so a hostile file can fail or load empty data but never read outside
// what was loaded.

#include "engine/File.h"

#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

namespace Glimmerstack {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using u64 = std::uint64_t;

// Bytes that are written in full right after allocation (a file read, a decoded data URI), so
// they skip the zero fill a std::vector would do first.
class Bytes {
public:
    void Allocate(std::size_t size) {
        data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        size_ = size;
    }
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// [SECTION] Document model ----------------------------------------------------------------

enum ComponentType : int {
    kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123,
    kUnsignedInt = 5125, kFloat = 5126,
};

enum class ElementType { Invalid, Scalar, Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 };

struct DocBuffer {
    u64 byteLength = 0;
    bool hasUri = false;
    std::string uri;
    const std::uint8_t* data = nullptr;  // null: no data (not an error until something reads)
    u64 dataSize = 0;
    Bytes owned;                          // a decoded data URI
    FileBytes fileBytes;                  // an external file
};

struct DocView {
    int buffer = -1;
    u64 offset = 0;
    u64 length = 0;
    u64 stride = 0;
};

struct DocSparse {
    u64 count = 0;
    int indicesView = -1;
    u64 indicesOffset = 0;
    int indicesComponentType = 0;
    int valuesView = -1;
    u64 valuesOffset = 0;
};

struct DocAccessor {
    int view = -1;
    u64 offset = 0;
    int componentType = 0;
    bool normalized = false;
    ElementType type = ElementType::Invalid;
    std::string typeName;  // as written, for the message when it names no type
    u64 count = 0;
    u64 stride = 0;  // the view's stride when it has one, else the element size
    bool isSparse = false;
    DocSparse sparse;
};

struct DocAttribute {
    std::string name;
    int accessor = -1;
};

struct DocPrimitive {
    int mode = 4;
    int indices = -1;
    int material = -1;
    std::vector<DocAttribute> attributes;
    std::vector<std::vector<DocAttribute>> targets;
};

struct DocMesh {
    std::string name;
    std::vector<DocPrimitive> primitives;
    bool hasWeights = false;
    u64 weightsCount = 0;
};

struct DocImage {
    std::string name;
    bool hasUri = false;
    std::string uri;
    int view = -1;
};

struct DocNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    int mesh = -1;
    bool hasMatrix = false;
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
    bool hasWeights = false;
    u64 weightsCount = 0;
};

struct DocAnimationSampler {
    int input = -1;
    int output = -1;
    bool cubic = false;
};

struct DocAnimationChannel {
    int sampler = -1;
    int node = -1;
    bool weights = false;
};

struct DocAnimation {
    std::vector<DocAnimationSampler> samplers;
    std::vector<DocAnimationChannel> channels;
};

struct Document {
    FileBytes file;
    bool glb = false;
    const std::uint8_t* bin = nullptr;  // GLB BIN chunk, null when absent
    u64 binSize = 0;

    std::vector<DocBuffer> buffers;
    std::vector<DocView> views;
    std::vector<DocAccessor> accessors;
    std::vector<DocImage> images;
    std::vector<int> textureSources;
    std::vector<MaterialData> materials;
    std::vector<DocMesh> meshes;
    std::vector<DocNode> nodes;
    std::vector<std::vector<int>> scenes;
    int scene = -1;
    std::vector<DocAnimation> animations;
};

// Why a document fails a step: where in it (a path into the JSON such as
// "meshes[0].primitives[2].indices", empty for the file as a whole) and what is wrong there.
struct DocError {
    std::string where;
    std::string what;

    std::string Text() const { return where.empty() ? what : where + ": " + what; }
};

[[noreturn]] void Fail(std::string what, std::string where = {}) { throw DocError{std::move(where), std::move(what)}; }

std::string Indexed(std::string_view list, u64 i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// Runs `body`; a failure inside it is placed below `place` ("meshes[0]" then "primitives[2]"
// gives "meshes[0].primitives[2]"). The place is only built when something fails.
template <class Place, class Body>
void Within(Place&& place, Body&& body) {
    try {
        body();
    } catch (DocError& e) {
        std::string outer = place();
        e.where = e.where.empty() ? std::move(outer) : outer + "." + e.where;
        throw;
    }
}

u64 ComponentSize(int componentType) {
    switch (componentType) {
        case kByte: case kUnsignedByte: return 1;
        case kShort: case kUnsignedShort: return 2;
        case kUnsignedInt: case kFloat: return 4;
        default: return 0;
    }
}

u64 ComponentCount(ElementType type) {
    switch (type) {
        case ElementType::Scalar: return 1;
        case ElementType::Vec2: return 2;
        case ElementType::Vec3: return 3;
        case ElementType::Vec4: case ElementType::Mat2: return 4;
        case ElementType::Mat3: return 9;
        case ElementType::Mat4: return 16;
        default: return 0;
    }
}

// Matrix columns of 1- and 2-byte components start on 4-byte boundaries.
u64 ElementSize(ElementType type, int componentType) {
    const u64 cs = ComponentSize(componentType);
    if (type == ElementType::Mat2 && cs == 1) return 8;
    if (type == ElementType::Mat3 && (cs == 1 || cs == 2)) return 12 * cs;
    return cs * ComponentCount(type);
}

u64 ComponentOffset(ElementType type, u64 cs, u64 c) {
    if (type == ElementType::Mat2 && cs == 1) return (c / 2) * 4 + (c % 2);
    if (type == ElementType::Mat3 && (cs == 1 || cs == 2)) return (c / 3) * 4 * cs + (c % 3) * cs;
    return c * cs;
}

// a + b and a * b that report overflow instead of wrapping.
bool AddOk(u64 a, u64 b, u64& out) { return !__builtin_add_overflow(a, b, &out); }
bool MulOk(u64 a, u64 b, u64& out) { return !__builtin_mul_overflow(a, b, &out); }

// Bytes an accessor-like range needs: offset + stride * (count - 1) + elementSize, with
// count 0 needing only the offset. False on overflow.
bool RequiredSize(u64 offset, u64 stride, u64 count, u64 elementSize, u64& out) {
    if (count == 0) { out = offset; return true; }
    u64 span = 0;
    return MulOk(stride, count - 1, span) && AddOk(offset, span, out) && AddOk(out, elementSize, out);
}

// [SECTION] Container ---------------------------------------------------------------------

bool StartsWithGlbMagic(const std::string& path) {
    char magic[4] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(magic, 4) && std::memcmp(magic, "glTF", 4) == 0;
}

// A GLB may carry hundreds of MB in its binary chunk; anything else is JSON text, held to the
// smaller limit because its parsed form takes several times its size. A file that cannot be
// read, or is too large, fails with the check's reason, which names it.
void ReadModelFile(const std::string& path, FileBytes& out) {
    const FileCheck look = CheckFileToRead(path, fileLimits::kGltfBinary);
    const bool json = look.Ok() && look.size > fileLimits::kGltfJson.bytes && !StartsWithGlbMagic(path);
    const FileCheck read = ReadFileWithin(path, json ? fileLimits::kGltfJson : fileLimits::kGltfBinary, out);
    if (!read.Ok()) Fail(read.message);
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr u64 kGlbHeader = 12;
constexpr u64 kChunkHeader = 8;
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;

// Splits a GLB into its JSON text and BIN chunk; fails the parse on a malformed container.
std::string_view OpenGlb(Document& doc) {
    const std::uint8_t* p = doc.file.data();
    const u64 size = doc.file.size();
    if (const std::uint32_t version = ReadU32(p + 4); version != 2) Fail("GLB version " + std::to_string(version) + ", not 2");
    if (const std::uint32_t length = ReadU32(p + 8); length > size)
        Fail("the GLB header gives " + std::to_string(length) + " bytes, the file has " + std::to_string(size));
    if (kGlbHeader + kChunkHeader > size) Fail("the GLB ends before its JSON chunk");
    const u64 jsonLength = ReadU32(p + 12);
    if (jsonLength > size - kGlbHeader - kChunkHeader) Fail("the GLB's JSON chunk runs past the end of the file");
    if (ReadU32(p + 16) != kChunkJson) Fail("the GLB's first chunk is not JSON");
    const std::uint8_t* json = p + kGlbHeader + kChunkHeader;
    const u64 binHeaderAt = kGlbHeader + kChunkHeader + jsonLength;
    if (binHeaderAt + kChunkHeader <= size) {
        const u64 binLength = ReadU32(p + binHeaderAt);
        if (binLength > size - binHeaderAt - kChunkHeader) Fail("the GLB's BIN chunk runs past the end of the file");
        if (ReadU32(p + binHeaderAt + 4) != kChunkBin) Fail("the GLB's second chunk is not BIN");
        doc.bin = p + binHeaderAt + kChunkHeader;
        doc.binSize = binLength;
    }
    return {reinterpret_cast<const char*>(json), static_cast<std::size_t>(jsonLength)};
}

// [SECTION] JSON fields -------------------------------------------------------------------
//
// Each accessor names the member it reads when it fails ("count: not an integer"); the lists
// around it add their place.

const Json* Member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json& AsObject(const Json& v, const char* key = "") {
    if (!v.is_object()) Fail("not an object", key);
    return v;
}

// An absent array reads as empty; a present non-array fails.
const Json& ArrayMember(const Json& object, const char* key) {
    static const Json kEmpty = Json::array();
    const Json* v = Member(object, key);
    if (!v) return kEmpty;
    if (!v->is_array()) Fail("not an array", key);
    return *v;
}

// Calls `parse` on each element of the array member `key`; a failure is placed at "key[i]".
template <class Parse>
void ForEachIn(const Json& object, const char* key, Parse&& parse) {
    const Json& list = ArrayMember(object, key);
    for (std::size_t i = 0; i < list.size(); ++i) Within([&] { return Indexed(key, i); }, [&] { parse(list[i]); });
}

// A nested object member (a sparse block, a material's metallic-roughness block) read by
// `parse`; a failure inside is placed below `key`.
template <class Parse>
void ObjectMember(const Json& object, const char* key, Parse&& parse) {
    const Json* v = Member(object, key);
    if (!v) return;
    AsObject(*v, key);
    Within([&] { return std::string(key); }, [&] { parse(*v); });
}

std::string StringMember(const Json& object, const char* key) {
    const Json* v = Member(object, key);
    if (!v) return {};
    if (!v->is_string()) Fail("not a string", key);
    return v->get<std::string>();
}

bool OptionalString(const Json& object, const char* key, std::string& out) {
    const Json* v = Member(object, key);
    if (!v) return false;
    if (!v->is_string()) Fail("not a string", key);
    out = v->get<std::string>();
    return true;
}

double NumberOf(const Json& v, const char* key = "") {
    if (!v.is_number()) Fail("not a number", key);
    return v.get<double>();
}

std::int64_t IntegerOf(const Json& v, const char* key = "") {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const u64 u = v.get<u64>();
        if (u > static_cast<u64>(std::numeric_limits<std::int64_t>::max())) Fail(std::to_string(u) + " is out of range", key);
        return static_cast<std::int64_t>(u);
    }
    const double d = NumberOf(v, key);
    if (!std::isfinite(d) || d < -9.0e18 || d > 9.0e18) Fail(v.dump() + " is out of range", key);
    return static_cast<std::int64_t>(d);
}

u64 SizeMember(const Json& object, const char* key, u64 fallback) {
    const Json* v = Member(object, key);
    if (!v) return fallback;
    const std::int64_t i = IntegerOf(*v, key);
    if (i < 0) Fail(std::to_string(i) + " is negative", key);
    return static_cast<u64>(i);
}

int IntMember(const Json& object, const char* key, int fallback) {
    const Json* v = Member(object, key);
    if (!v) return fallback;
    const std::int64_t i = IntegerOf(*v, key);
    if (i < INT_MIN || i > INT_MAX) Fail(std::to_string(i) + " is out of range", key);
    return static_cast<int>(i);
}

int IndexOf(const Json& v, std::size_t count, const char* key = "") {
    const std::int64_t i = IntegerOf(v, key);
    if (i < 0 || static_cast<u64>(i) >= count)
        Fail("index " + std::to_string(i) + " is out of range (there are " + std::to_string(count) + ")", key);
    return static_cast<int>(i);
}

// -1 when absent; a present index must lie in [0, count).
int IndexMember(const Json& object, const char* key, std::size_t count) {
    const Json* v = Member(object, key);
    return v ? IndexOf(*v, count, key) : -1;
}

int RequiredIndex(const Json& object, const char* key, std::size_t count) {
    const Json* v = Member(object, key);
    if (!v) Fail("missing", key);
    return IndexOf(*v, count, key);
}

// Indices listed in an array member (a node's children, a scene's nodes), each in [0, count).
std::vector<int> IndexArrayMember(const Json& object, const char* key, std::size_t count) {
    std::vector<int> out;
    ForEachIn(object, key, [&](const Json& v) { out.push_back(IndexOf(v, count)); });
    return out;
}

bool BoolMember(const Json& object, const char* key) {
    const Json* v = Member(object, key);
    if (!v) return false;
    if (!v->is_boolean()) Fail("not a boolean", key);
    return v->get<bool>();
}

float FloatMember(const Json& object, const char* key, float fallback) {
    const Json* v = Member(object, key);
    return v ? static_cast<float>(NumberOf(*v, key)) : fallback;
}

// Fixed-size number arrays (node transforms, colour factors) must have exactly n entries.
bool FloatArrayMember(const Json& object, const char* key, float* out, std::size_t n) {
    const Json* v = Member(object, key);
    if (!v) return false;
    if (!v->is_array() || v->size() != n || !std::all_of(v->begin(), v->end(), [](const Json& e) { return e.is_number(); }))
        Fail("not an array of " + std::to_string(n) + " numbers", key);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>((*v)[i].get<double>());
    return true;
}

// Counts of number arrays whose values Load never reads (morph weights).
bool NumberArrayCount(const Json& object, const char* key, u64& count) {
    const Json* v = Member(object, key);
    if (!v) return false;
    ForEachIn(object, key, [](const Json& e) { NumberOf(e); });
    count = v->size();
    return true;
}

// [SECTION] Parsing -----------------------------------------------------------------------

struct Counts {
    std::size_t buffers, views, accessors, images, samplers, textures, materials, meshes, nodes,
        scenes, skins, cameras;
};

ElementType ElementTypeOf(const std::string& s) {
    static const std::pair<const char*, ElementType> kTypes[] = {
        {"SCALAR", ElementType::Scalar}, {"VEC2", ElementType::Vec2}, {"VEC3", ElementType::Vec3},
        {"VEC4", ElementType::Vec4},     {"MAT2", ElementType::Mat2}, {"MAT3", ElementType::Mat3},
        {"MAT4", ElementType::Mat4}};
    for (const auto& [name, type] : kTypes)
        if (s == name) return type;
    return ElementType::Invalid;
}

void ParseBuffers(const Json& root, Document& doc) {
    ForEachIn(root, "buffers", [&](const Json& j) {
        AsObject(j);
        DocBuffer b;
        b.byteLength = SizeMember(j, "byteLength", 0);
        b.hasUri = OptionalString(j, "uri", b.uri);
        doc.buffers.push_back(std::move(b));
    });
}

void ParseViews(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "bufferViews", [&](const Json& j) {
        AsObject(j);
        DocView v;
        v.buffer = RequiredIndex(j, "buffer", n.buffers);
        v.offset = SizeMember(j, "byteOffset", 0);
        v.length = SizeMember(j, "byteLength", 0);
        v.stride = SizeMember(j, "byteStride", 0);
        doc.views.push_back(v);
    });
}

void ParseSparse(const Json& j, DocAccessor& a, const Counts& n) {
    a.isSparse = true;
    a.sparse.count = SizeMember(j, "count", 0);
    if (!Member(j, "indices")) Fail("missing", "indices");
    if (!Member(j, "values")) Fail("missing", "values");
    ObjectMember(j, "indices", [&](const Json& indices) {
        a.sparse.indicesView = RequiredIndex(indices, "bufferView", n.views);
        a.sparse.indicesOffset = SizeMember(indices, "byteOffset", 0);
        a.sparse.indicesComponentType = IntMember(indices, "componentType", 0);
    });
    ObjectMember(j, "values", [&](const Json& values) {
        a.sparse.valuesView = RequiredIndex(values, "bufferView", n.views);
        a.sparse.valuesOffset = SizeMember(values, "byteOffset", 0);
    });
}

void ParseAccessors(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "accessors", [&](const Json& j) {
        AsObject(j);
        DocAccessor a;
        a.view = IndexMember(j, "bufferView", n.views);
        a.offset = SizeMember(j, "byteOffset", 0);
        a.componentType = IntMember(j, "componentType", 0);
        a.normalized = BoolMember(j, "normalized");
        a.typeName = StringMember(j, "type");
        a.type = ElementTypeOf(a.typeName);
        a.count = SizeMember(j, "count", 0);
        ObjectMember(j, "sparse", [&](const Json& sparse) { ParseSparse(sparse, a, n); });
        const u64 viewStride = a.view >= 0 ? doc.views[static_cast<std::size_t>(a.view)].stride : 0;
        a.stride = viewStride != 0 ? viewStride : ElementSize(a.type, a.componentType);
        doc.accessors.push_back(std::move(a));
    });
}

void ParseImages(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "images", [&](const Json& j) {
        AsObject(j);
        DocImage im;
        im.name = StringMember(j, "name");
        im.hasUri = OptionalString(j, "uri", im.uri);
        im.view = IndexMember(j, "bufferView", n.views);
        StringMember(j, "mimeType");
        doc.images.push_back(std::move(im));
    });
}

void ParseTextures(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "textures", [&](const Json& j) {
        AsObject(j);
        doc.textureSources.push_back(IndexMember(j, "source", n.images));
        IndexMember(j, "sampler", n.samplers);
    });
}

// A texture reference ({"index": i, ...}); -1 when absent or without an index.
int TextureInfo(const Json& material, const char* key, const Counts& n) {
    int index = -1;
    ObjectMember(material, key, [&](const Json& v) {
        IntMember(v, "texCoord", 0);
        index = IndexMember(v, "index", n.textures);
    });
    return index;
}

void ParseMaterials(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "materials", [&](const Json& j) {
        AsObject(j);
        MaterialData m;
        m.name = StringMember(j, "name");
        ObjectMember(j, "pbrMetallicRoughness", [&](const Json& pbr) {
            FloatArrayMember(pbr, "baseColorFactor", &m.baseColorFactor[0], 4);
            m.metallicFactor = FloatMember(pbr, "metallicFactor", 1.0f);
            m.roughnessFactor = FloatMember(pbr, "roughnessFactor", 1.0f);
            m.baseColorTexture = TextureInfo(pbr, "baseColorTexture", n);
            m.metallicRoughnessTexture = TextureInfo(pbr, "metallicRoughnessTexture", n);
        });
        m.normalTexture = TextureInfo(j, "normalTexture", n);
        TextureInfo(j, "occlusionTexture", n);
        TextureInfo(j, "emissiveTexture", n);
        doc.materials.push_back(std::move(m));
    });
}

std::vector<DocAttribute> ParseAttributes(const Json& j, const Counts& n) {
    std::vector<DocAttribute> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back({it.key(), IndexOf(it.value(), n.accessors, it.key().c_str())});
    return out;
}

DocPrimitive ParsePrimitive(const Json& j, const Counts& n) {
    AsObject(j);
    DocPrimitive p;
    p.mode = IntMember(j, "mode", 4);
    p.indices = IndexMember(j, "indices", n.accessors);
    p.material = IndexMember(j, "material", n.materials);
    ObjectMember(j, "attributes", [&](const Json& attrs) { p.attributes = ParseAttributes(attrs, n); });
    ForEachIn(j, "targets", [&](const Json& t) { p.targets.push_back(ParseAttributes(AsObject(t), n)); });
    return p;
}

void ParseMeshes(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "meshes", [&](const Json& j) {
        AsObject(j);
        DocMesh m;
        m.name = StringMember(j, "name");
        ForEachIn(j, "primitives", [&](const Json& p) { m.primitives.push_back(ParsePrimitive(p, n)); });
        m.hasWeights = NumberArrayCount(j, "weights", m.weightsCount);
        doc.meshes.push_back(std::move(m));
    });
}

void ParseNodes(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "nodes", [&](const Json& j) {
        AsObject(j);
        DocNode node;
        node.name = StringMember(j, "name");
        node.mesh = IndexMember(j, "mesh", n.meshes);
        IndexMember(j, "skin", n.skins);
        IndexMember(j, "camera", n.cameras);
        node.children = IndexArrayMember(j, "children", n.nodes);
        FloatArrayMember(j, "translation", node.translation, 3);
        FloatArrayMember(j, "rotation", node.rotation, 4);
        FloatArrayMember(j, "scale", node.scale, 3);
        float matrix[16];
        node.hasMatrix = FloatArrayMember(j, "matrix", matrix, 16);
        node.hasWeights = NumberArrayCount(j, "weights", node.weightsCount);
        doc.nodes.push_back(std::move(node));
    });
    // Each node has at most one parent.
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        for (int c : doc.nodes[i].children) {
            DocNode& child = doc.nodes[static_cast<std::size_t>(c)];
            if (child.parent >= 0)
                Fail("a child of both " + Indexed("nodes", static_cast<u64>(child.parent)) + " and " + Indexed("nodes", i),
                     Indexed("nodes", static_cast<u64>(c)));
            child.parent = static_cast<int>(i);
        }
    }
}

void ParseScenes(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "scenes", [&](const Json& j) {
        AsObject(j);
        std::vector<int> nodes = IndexArrayMember(j, "nodes", n.nodes);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const int parent = doc.nodes[static_cast<std::size_t>(nodes[k])].parent;
            if (parent >= 0)
                Fail(Indexed("nodes", static_cast<u64>(nodes[k])) + " is a child of " + Indexed("nodes", static_cast<u64>(parent)) +
                         ", not a root", Indexed("nodes", k));
        }
        doc.scenes.push_back(std::move(nodes));
    });
    doc.scene = IndexMember(root, "scene", n.scenes);
}

void ParseSkins(const Json& root, const Counts& n) {
    ForEachIn(root, "skins", [&](const Json& j) {
        AsObject(j);
        IndexArrayMember(j, "joints", n.nodes);
        IndexMember(j, "skeleton", n.nodes);
        IndexMember(j, "inverseBindMatrices", n.accessors);
    });
}

void ParseAnimations(const Json& root, Document& doc, const Counts& n) {
    ForEachIn(root, "animations", [&](const Json& j) {
        AsObject(j);
        DocAnimation anim;
        ForEachIn(j, "samplers", [&](const Json& s) {
            AsObject(s);
            anim.samplers.push_back({RequiredIndex(s, "input", n.accessors), RequiredIndex(s, "output", n.accessors),
                                     StringMember(s, "interpolation") == "CUBICSPLINE"});
        });
        ForEachIn(j, "channels", [&](const Json& c) {
            AsObject(c);
            DocAnimationChannel ch;
            ch.sampler = RequiredIndex(c, "sampler", anim.samplers.size());
            ObjectMember(c, "target", [&](const Json& target) {
                ch.node = IndexMember(target, "node", n.nodes);
                ch.weights = StringMember(target, "path") == "weights";
            });
            anim.channels.push_back(ch);
        });
        doc.animations.push_back(std::move(anim));
    });
}

void CheckAssetVersion(const Json& root) {
    ObjectMember(root, "asset", [](const Json& asset) {
        std::string version;
        if (OptionalString(asset, "version", version) && std::atof(version.c_str()) < 2.0)
            Fail("\"" + version + "\" is older than 2.0", "version");
    });
}

struct TooManyJsonValues {};

// Counts a document's values (objects, arrays, numbers, strings...) without building it, and
// stops once there are more than a model may hold; keeps the parser's text of a syntax error.
class JsonValueCounter final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return Count(); }
    bool boolean(bool) override { return Count(); }
    bool number_integer(number_integer_t) override { return Count(); }
    bool number_unsigned(number_unsigned_t) override { return Count(); }
    bool number_float(number_float_t, const string_t&) override { return Count(); }
    bool string(string_t&) override { return Count(); }
    bool binary(binary_t&) override { return Count(); }
    bool start_object(std::size_t) override { return Count(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return Count(); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 9: ...": the tag goes.
        const std::string_view what = e.what();
        const std::size_t tag = what.rfind("] ", what.find(' '));
        error = std::string(tag == std::string_view::npos ? what : what.substr(tag + 2));
        return false;
    }
    bool TooMany() const { return values > fileLimits::kGltfJsonValues; }
    std::string error;  // the syntax error, empty when none was met

private:
    bool Count() { return ++values <= fileLimits::kGltfJsonValues; }
    std::size_t values = 0;
};

// Parsed JSON takes some hundred bytes a value, so a file of nothing but "{}," would cost far
// more than its size: the values are counted first, and too many are refused unparsed.
Json ParseBoundedJson(std::string_view text) {
    JsonValueCounter counter;
    Json::sax_parse(text.begin(), text.end(), &counter, nlohmann::json::input_format_t::json, false);
    if (counter.TooMany()) throw TooManyJsonValues{};
    if (!counter.error.empty()) Fail("not valid JSON: " + counter.error);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

void ParseJson(std::string_view text, Document& doc) {
    const Json root = ParseBoundedJson(text);
    if (root.is_discarded()) Fail("not valid JSON");
    if (!root.is_object()) Fail("the JSON is not an object");
    CheckAssetVersion(root);
    const Counts n{ArrayMember(root, "buffers").size(),   ArrayMember(root, "bufferViews").size(),
                   ArrayMember(root, "accessors").size(), ArrayMember(root, "images").size(),
                   ArrayMember(root, "samplers").size(),  ArrayMember(root, "textures").size(),
                   ArrayMember(root, "materials").size(), ArrayMember(root, "meshes").size(),
                   ArrayMember(root, "nodes").size(),     ArrayMember(root, "scenes").size(),
                   ArrayMember(root, "skins").size(),     ArrayMember(root, "cameras").size()};
    ParseBuffers(root, doc);
    ParseViews(root, doc, n);
    ParseAccessors(root, doc, n);
    ParseImages(root, doc, n);
    ParseTextures(root, doc, n);
    ParseMaterials(root, doc, n);
    ParseMeshes(root, doc, n);
    ParseNodes(root, doc, n);
    ParseScenes(root, doc, n);
    ParseSkins(root, n);
    ParseAnimations(root, doc, n);
}

// Fails (DocError) with why the file cannot be parsed.
void ParseFile(const std::string& path, Document& doc) {
    ReadModelFile(path, doc.file);
    if (doc.file.empty()) Fail(path + " is empty");
    if (doc.file.size() < kGlbHeader)
        Fail(path + " is " + std::to_string(doc.file.size()) + " bytes, too short for a glTF file");
    doc.glb = std::memcmp(doc.file.data(), "glTF", 4) == 0;
    const std::string_view text =
        doc.glb ? OpenGlb(doc) : std::string_view(reinterpret_cast<const char*>(doc.file.data()), doc.file.size());
    if (text.size() > fileLimits::kGltfJson.bytes) {
        Fail(path + " has " + std::to_string(text.size()) + " bytes of JSON, over the " +
             ByteSizeText(fileLimits::kGltfJson.bytes) + " limit for " + fileLimits::kGltfJson.kind);
    }
    try {
        // The JSON ends at the first NUL, so zero-padded chunks still parse.
        ParseJson(text.substr(0, text.find('\0')), doc);
    } catch (const TooManyJsonValues&) {
        Fail(path + " holds more than " + std::to_string(fileLimits::kGltfJsonValues) +
             " JSON values, over the limit for " + fileLimits::kGltfJson.kind);
    }
}

// [SECTION] Buffers -----------------------------------------------------------------------

int Base64Value(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

// Decodes exactly `size` bytes; text beyond them is ignored, a bad or missing character fails.
bool DecodeBase64(std::string_view text, u64 size, Bytes& out) {
    out.Allocate(static_cast<std::size_t>(size));
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t at = 0;
    for (u64 i = 0; i < size; ++i) {
        while (bitCount < 8) {
            const int v = at < text.size() ? Base64Value(text[at++]) : -1;
            if (v < 0) return false;
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            bitCount += 6;
        }
        out.data()[i] = static_cast<std::uint8_t>(bits >> (bitCount - 8));
        bitCount -= 8;
    }
    return true;
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Only %XX escapes are decoded; '+' and everything else stay as written.
std::string DecodePercent(const std::string& uri) {
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && HexValue(uri[i + 1]) >= 0 && HexValue(uri[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(uri[i + 1]) * 16 + HexValue(uri[i + 2])));
            i += 2;
        } else {
            out.push_back(uri[i]);
        }
    }
    return out;
}

void LoadDataUri(DocBuffer& b) {
    const std::size_t comma = b.uri.find(',');
    if (comma == std::string::npos || comma < 7 || b.uri.compare(comma - 7, 7, ";base64") != 0)
        Fail("a data URI that is not base64");
    const std::string_view text = std::string_view(b.uri).substr(comma + 1);
    // Four characters hold three bytes: a length the text cannot hold fails before any allocation.
    if (b.byteLength > text.size() / 4 * 3 + 2)
        Fail("its data URI holds fewer than the " + std::to_string(b.byteLength) + " bytes of its byteLength");
    if (!DecodeBase64(text, b.byteLength, b.owned))
        Fail("its data URI is not base64 for the " + std::to_string(b.byteLength) + " bytes of its byteLength");
    b.data = b.owned.data();
    b.dataSize = b.owned.size();
}

void LoadBufferFile(DocBuffer& b, const std::string& directory) {
    const std::string file = directory + "/" + DecodePercent(b.uri);
    const FileCheck read = ReadFileWithin(file, fileLimits::kGltfBinary, b.fileBytes);
    if (!read.Ok()) Fail(read.message);
    if (b.fileBytes.size() < b.byteLength)
        Fail(file + " is " + std::to_string(b.fileBytes.size()) + " bytes, shorter than the " +
             std::to_string(b.byteLength) + " of its byteLength");
    b.data = b.fileBytes.data();
    b.dataSize = b.fileBytes.size();
}

// Fails (DocError) when a buffer has no data it must have, saying which and why.
void LoadBuffers(Document& doc, const std::string& directory) {
    if (!doc.buffers.empty() && !doc.buffers[0].hasUri && doc.bin) {
        DocBuffer& b = doc.buffers[0];
        if (doc.binSize < b.byteLength)
            Fail("its byteLength is " + std::to_string(b.byteLength) + ", the GLB's BIN chunk holds " +
                     std::to_string(doc.binSize) + " bytes", "buffers[0]");
        b.data = doc.bin;
        b.dataSize = doc.binSize;
    }
    for (std::size_t i = 0; i < doc.buffers.size(); ++i) {
        DocBuffer& b = doc.buffers[i];
        if (b.data || !b.hasUri) continue;
        Within([&] { return Indexed("buffers", i); }, [&] {
            if (b.uri.rfind("data:", 0) == 0) LoadDataUri(b);
            else if (b.uri.find("://") != std::string::npos) Fail("the remote URI " + b.uri + " is not loaded");
            else LoadBufferFile(b, directory);
        });
    }
}

// [SECTION] Validation --------------------------------------------------------------------

const DocView& ViewOf(const Document& doc, int view) { return doc.views[static_cast<std::size_t>(view)]; }
const DocBuffer& BufferOf(const Document& doc, const DocView& v) {
    return doc.buffers[static_cast<std::size_t>(v.buffer)];
}
const DocAccessor& AccessorOf(const Document& doc, int a) { return doc.accessors[static_cast<std::size_t>(a)]; }

bool IsIndexComponent(int type) {
    return type == kUnsignedByte || type == kUnsignedShort || type == kUnsignedInt;
}

// Bytes of a view that can really be read: null when the buffer has no data or the view
// does not fit in what was loaded.
const std::uint8_t* ViewData(const Document& doc, const DocView& v) {
    const DocBuffer& b = BufferOf(doc, v);
    u64 end = 0;
    if (!b.data || !AddOk(v.offset, v.length, end) || end > b.dataSize) return nullptr;
    return b.data + v.offset;
}

u64 ReadIndexComponent(const std::uint8_t* p, int componentType) {
    switch (componentType) {
        case kUnsignedByte: return *p;
        case kUnsignedShort: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
        case kUnsignedInt: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
        default: return 0;
    }
}

// Largest of `count` tightly packed indices of type T; with `out`, also writes base + index
// (unsigned 32-bit addition) for each. Maxima run in two 16-byte vectors (GCC/Clang vector
// extensions, lowered to whatever the target has) and the block copies have a fixed length,
// so both vectorise at -O2.
template <class T>
T PackedIndices(const std::uint8_t* p, u64 count, std::uint32_t base = 0, std::uint32_t* out = nullptr) {
    typedef T Lanes __attribute__((vector_size(16)));
    constexpr u64 kLanes = 16 / sizeof(T);
    constexpr u64 kBlock = 2 * kLanes;
    Lanes m0 = {}, m1 = {};
    u64 k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        Lanes a, b;
        std::memcpy(&a, p + k * sizeof(T), sizeof a);
        std::memcpy(&b, p + (k + kLanes) * sizeof(T), sizeof b);
        m0 = a > m0 ? a : m0;
        m1 = b > m1 ? b : m1;
        if (!out) continue;
        T v[kBlock];
        std::memcpy(v, p + k * sizeof(T), sizeof v);
        for (u64 l = 0; l < kBlock; ++l) out[k + l] = base + static_cast<std::uint32_t>(v[l]);
    }
    T bound = 0;
    for (u64 l = 0; l < kLanes; ++l) bound = std::max({bound, static_cast<T>(m0[l]), static_cast<T>(m1[l])});
    for (; k < count; ++k) {
        T v;
        std::memcpy(&v, p + k * sizeof(T), sizeof v);
        bound = std::max(bound, v);
        if (out) out[k] = base + static_cast<std::uint32_t>(v);
    }
    return bound;
}

// Largest of `count` tightly packed indices of an index component type (0 for other types).
u64 PackedIndexBound(const std::uint8_t* p, int componentType, u64 count) {
    switch (componentType) {
        case kUnsignedByte: return PackedIndices<std::uint8_t>(p, count);
        case kUnsignedShort: return PackedIndices<std::uint16_t>(p, count);
        case kUnsignedInt: return PackedIndices<std::uint32_t>(p, count);
        default: return 0;
    }
}

// Largest index stored in a range of a view (0 when the range does not fit).
u64 IndexBound(const Document& doc, const DocView& v, u64 offset, int componentType, u64 count) {
    const std::uint8_t* data = ViewData(doc, v);
    const u64 cs = ComponentSize(componentType);
    u64 need = 0;
    if (!data || cs == 0 || !RequiredSize(offset, cs, count, cs, need) || need > v.length) return 0;
    return PackedIndexBound(data + offset, componentType, count);
}

// Fails unless `count` elements of `elementSize` bytes, `stride` apart from `offset`, fit in the
// `length` bytes of view `view`. `what` names the elements ("its 4 elements").
void NeedViewBytes(const std::string& what, u64 offset, u64 stride, u64 count, u64 elementSize, int view, u64 length) {
    u64 need = 0;
    if (!RequiredSize(offset, stride, count, elementSize, need))
        Fail(what + " need more bytes than a 64-bit size holds");
    if (need > length)
        Fail(what + " need " + std::to_string(need) + " bytes of " + Indexed("bufferViews", static_cast<u64>(view)) +
             ", which has " + std::to_string(length));
}

void ValidateSparse(const Document& doc, const DocAccessor& a, u64 elementSize) {
    const DocSparse& s = a.sparse;
    // Sparse indices strictly increase below the count, so there are never more of them; more
    // would be read again by every primitive that uses the accessor.
    if (s.count > a.count)
        Fail("sparse.count " + std::to_string(s.count) + " is more than its count " + std::to_string(a.count));
    const u64 ics = ComponentSize(s.indicesComponentType);
    NeedViewBytes("its " + std::to_string(s.count) + " sparse indices", s.indicesOffset, ics, s.count, ics, s.indicesView,
                  ViewOf(doc, s.indicesView).length);
    NeedViewBytes("its " + std::to_string(s.count) + " sparse values", s.valuesOffset, elementSize, s.count, elementSize,
                  s.valuesView, ViewOf(doc, s.valuesView).length);
    if (!IsIndexComponent(s.indicesComponentType))
        Fail("sparse.indices.componentType " + std::to_string(s.indicesComponentType) + " is not an unsigned integer type");
    const DocView& iv = ViewOf(doc, s.indicesView);
    if (BufferOf(doc, iv).data && s.count > 0) {
        const u64 bound = IndexBound(doc, iv, s.indicesOffset, s.indicesComponentType, s.count);
        if (bound >= a.count)
            Fail("sparse index " + std::to_string(bound) + " is not below its count " + std::to_string(a.count));
    }
}

void ValidateAccessor(const Document& doc, const DocAccessor& a) {
    if (ComponentSize(a.componentType) == 0)
        Fail("componentType " + std::to_string(a.componentType) + " is not a glTF component type");
    if (a.type == ElementType::Invalid) Fail("type \"" + a.typeName + "\" is not a glTF element type");
    const u64 elementSize = ElementSize(a.type, a.componentType);
    if (a.view >= 0)
        NeedViewBytes("its " + std::to_string(a.count) + " elements", a.offset, a.stride, a.count, elementSize, a.view,
                      ViewOf(doc, a.view).length);
    if (a.isSparse) ValidateSparse(doc, a, elementSize);
}

// The largest index of each index accessor, read once however many primitives share it.
class IndexBounds {
public:
    explicit IndexBounds(const Document& doc) : doc_(doc), known_(doc.accessors.size()) {}
    u64 Of(int accessor) {
        std::optional<u64>& known = known_[static_cast<std::size_t>(accessor)];
        if (!known) {
            const DocAccessor& a = AccessorOf(doc_, accessor);
            known = IndexBound(doc_, ViewOf(doc_, a.view), a.offset, a.componentType, a.count);
        }
        return *known;
    }

private:
    const Document& doc_;
    std::vector<std::optional<u64>> known_;
};

void ValidateAttributeCounts(const Document& doc, const std::vector<DocAttribute>& attributes, const std::string& prefix,
                             const DocAttribute& first) {
    const u64 count = AccessorOf(doc, first.accessor).count;
    for (const DocAttribute& at : attributes) {
        const u64 n = AccessorOf(doc, at.accessor).count;
        if (n != count)
            Fail(prefix + at.name + " has " + std::to_string(n) + " elements, " + first.name + " " + std::to_string(count));
    }
}

void ValidatePrimitive(const Document& doc, const DocPrimitive& p, u64 targetCount, IndexBounds& bounds) {
    if (p.mode < 0 || p.mode > 6) Fail("mode " + std::to_string(p.mode) + " is not one of glTF's 0 to 6");
    if (p.targets.size() != targetCount)
        Fail(std::to_string(p.targets.size()) + " morph targets, the mesh's first primitive has " + std::to_string(targetCount));
    if (p.attributes.empty()) return;
    const DocAttribute& first = p.attributes[0];
    ValidateAttributeCounts(doc, p.attributes, "", first);
    for (std::size_t t = 0; t < p.targets.size(); ++t)
        ValidateAttributeCounts(doc, p.targets[t], Indexed("targets", t) + ".", first);
    if (p.indices < 0) return;
    const DocAccessor& idx = AccessorOf(doc, p.indices);
    const auto indices = [&] { return "its indices (" + Indexed("accessors", static_cast<u64>(p.indices)) + ")"; };
    if (!IsIndexComponent(idx.componentType) || idx.type != ElementType::Scalar)
        Fail(indices() + " are not unsigned integer scalars");
    if (idx.stride != ComponentSize(idx.componentType))
        Fail(indices() + " have a byte stride of " + std::to_string(idx.stride));
    const u64 vertices = AccessorOf(doc, first.accessor).count;
    if (idx.view >= 0 && !idx.isSparse && BufferOf(doc, ViewOf(doc, idx.view)).data && idx.count > 0) {
        const u64 bound = bounds.Of(p.indices);
        if (bound >= vertices)
            Fail("index " + std::to_string(bound) + " of " + indices() + " is past its " + std::to_string(vertices) + " vertices");
    }
}

u64 FirstTargetCount(const DocMesh& m) { return m.primitives.empty() ? 0 : m.primitives[0].targets.size(); }

std::string WeightsText(u64 weights, u64 targets) {
    return std::to_string(weights) + " weights for " + std::to_string(targets) + " morph targets";
}

void ValidateMeshes(const Document& doc) {
    IndexBounds bounds(doc);
    for (std::size_t i = 0; i < doc.meshes.size(); ++i) {
        const DocMesh& m = doc.meshes[i];
        Within([&] { return Indexed("meshes", i); }, [&] {
            if (m.hasWeights && !m.primitives.empty() && FirstTargetCount(m) != m.weightsCount)
                Fail(WeightsText(m.weightsCount, FirstTargetCount(m)));
            for (std::size_t k = 0; k < m.primitives.size(); ++k)
                Within([&] { return Indexed("primitives", k); },
                       [&] { ValidatePrimitive(doc, m.primitives[k], FirstTargetCount(m), bounds); });
        });
    }
}

// Parent chains must end. Each node is walked up once: a walk stops at a root or at a node an
// earlier walk finished, and meeting a node of its own walk again is a cycle.
void ValidateParentChains(const Document& doc) {
    enum class Mark : std::uint8_t { Unseen, OnWalk, Done };
    std::vector<Mark> marks(doc.nodes.size(), Mark::Unseen);
    std::vector<int> walk;
    for (std::size_t start = 0; start < doc.nodes.size(); ++start) {
        walk.clear();
        for (int n = static_cast<int>(start); n >= 0 && marks[static_cast<std::size_t>(n)] != Mark::Done;
             n = doc.nodes[static_cast<std::size_t>(n)].parent) {
            if (marks[static_cast<std::size_t>(n)] == Mark::OnWalk)
                Fail("its parents lead back to it", Indexed("nodes", static_cast<u64>(n)));
            marks[static_cast<std::size_t>(n)] = Mark::OnWalk;
            walk.push_back(n);
        }
        for (const int n : walk) marks[static_cast<std::size_t>(n)] = Mark::Done;
    }
}

// Fails (DocError) when a node lies deeper below its root than a file may nest them. Runs after
// validation (no cycles); each node's depth is found once, from the nearest ancestor whose depth
// is known.
void CheckNodeDepth(const Document& doc) {
    std::vector<u64> depth(doc.nodes.size(), 0);  // 0: not known yet; a root is 1
    std::vector<int> walk;
    for (std::size_t start = 0; start < doc.nodes.size(); ++start) {
        walk.clear();
        int n = static_cast<int>(start);
        for (; n >= 0 && depth[static_cast<std::size_t>(n)] == 0; n = doc.nodes[static_cast<std::size_t>(n)].parent)
            walk.push_back(n);
        u64 below = n >= 0 ? depth[static_cast<std::size_t>(n)] : 0;
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            depth[static_cast<std::size_t>(*it)] = ++below;
            if (below > fileLimits::kGltfNodeDepth)
                Fail("it lies " + std::to_string(below) + " levels deep, over the " +
                         std::to_string(fileLimits::kGltfNodeDepth) + " level limit for a glTF file",
                     Indexed("nodes", static_cast<u64>(*it)));
        }
    }
}

void ValidateNodes(const Document& doc) {
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const DocNode& n = doc.nodes[i];
        if (!n.hasWeights || n.mesh < 0) continue;
        const DocMesh& m = doc.meshes[static_cast<std::size_t>(n.mesh)];
        if (!m.primitives.empty() && FirstTargetCount(m) != n.weightsCount)
            Fail(WeightsText(n.weightsCount, FirstTargetCount(m)) + " of " + Indexed("meshes", static_cast<u64>(n.mesh)),
                 Indexed("nodes", i));
    }
    ValidateParentChains(doc);
}

void ValidateChannel(const Document& doc, const DocAnimation& anim, const DocAnimationChannel& ch) {
    if (ch.node < 0) return;
    u64 components = 1;
    if (ch.weights) {
        const int mesh = doc.nodes[static_cast<std::size_t>(ch.node)].mesh;
        if (mesh < 0 || doc.meshes[static_cast<std::size_t>(mesh)].primitives.empty())
            Fail("animates the weights of " + Indexed("nodes", static_cast<u64>(ch.node)) + ", which has no mesh primitives");
        components = FirstTargetCount(doc.meshes[static_cast<std::size_t>(mesh)]);
    }
    const DocAnimationSampler& s = anim.samplers[static_cast<std::size_t>(ch.sampler)];
    const u64 keys = AccessorOf(doc, s.input).count;
    const u64 values = AccessorOf(doc, s.output).count;
    u64 expected = 0;
    if (!MulOk(keys, components * (s.cubic ? 3 : 1), expected) || expected != values)
        Fail("its sampler's output (" + Indexed("accessors", static_cast<u64>(s.output)) + ") has " + std::to_string(values) +
             " elements for " + std::to_string(keys) + " keyframes");
}

void ValidateAnimations(const Document& doc) {
    for (std::size_t a = 0; a < doc.animations.size(); ++a) {
        const DocAnimation& anim = doc.animations[a];
        for (std::size_t c = 0; c < anim.channels.size(); ++c)
            Within([&] { return Indexed("animations", a) + "." + Indexed("channels", c); },
                   [&] { ValidateChannel(doc, anim, anim.channels[c]); });
    }
}

void ValidateViews(const Document& doc) {
    for (std::size_t i = 0; i < doc.views.size(); ++i) {
        const DocView& v = doc.views[i];
        const u64 length = BufferOf(doc, v).byteLength;
        u64 end = 0;
        if (!AddOk(v.offset, v.length, end) || length < end)
            Fail("it ends past the " + std::to_string(length) + " bytes of " + Indexed("buffers", static_cast<u64>(v.buffer)),
                 Indexed("bufferViews", i));
    }
}

// Fails (DocError) with the first thing that makes the document invalid.
void Validate(const Document& doc) {
    for (std::size_t i = 0; i < doc.accessors.size(); ++i)
        Within([&] { return Indexed("accessors", i); }, [&] { ValidateAccessor(doc, doc.accessors[i]); });
    ValidateViews(doc);
    ValidateMeshes(doc);
    ValidateNodes(doc);
    ValidateAnimations(doc);
}

// [SECTION] Accessor reads ----------------------------------------------------------------

float ReadComponentFloat(const std::uint8_t* p, int componentType, bool normalized) {
    switch (componentType) {
        case kFloat: { float v; std::memcpy(&v, p, 4); return v; }
        case kByte: { const auto v = static_cast<std::int8_t>(*p); return normalized ? v / 127.0f : v; }
        case kUnsignedByte: return normalized ? *p / 255.0f : *p;
        case kShort: {
            std::int16_t v; std::memcpy(&v, p, 2);
            return normalized ? v / 32767.0f : v;
        }
        case kUnsignedShort: {
            std::uint16_t v; std::memcpy(&v, p, 2);
            return normalized ? v / 65535.0f : v;
        }
        case kUnsignedInt: {
            // A normalised 32-bit component has no defined scale: it reads as 0.
            std::uint32_t v; std::memcpy(&v, p, 4);
            return normalized ? 0.0f : static_cast<float>(v);
        }
        default: return 0.0f;
    }
}

// The readable bytes of one accessor-like range: [data, data + size).
struct Span {
    const std::uint8_t* data = nullptr;
    u64 size = 0;
    bool Has(u64 offset, u64 length) const {
        u64 end = 0;
        return data && AddOk(offset, length, end) && end <= size;
    }
};

Span ViewSpan(const Document& doc, int view) {
    if (view < 0) return {};
    const DocView& v = ViewOf(doc, view);
    return {ViewData(doc, v), v.length};
}

void ReadElement(const std::uint8_t* p, const DocAccessor& a, u64 components, float* out) {
    const u64 cs = ComponentSize(a.componentType);
    for (u64 c = 0; c < components; ++c)
        out[c] = ReadComponentFloat(p + ComponentOffset(a.type, cs, c), a.componentType, a.normalized);
}

// Every element of the accessor as `want` floats each (count * want, zero-filled first):
// missing components, elements without data and unreadable ranges stay 0; sparse values
// are substituted afterwards.
void UnpackFloats(const Document& doc, const DocAccessor& a, u64 want, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(a.count * want), 0.0f);
    const u64 components = std::min(want, ComponentCount(a.type));
    const u64 elementSize = ElementSize(a.type, a.componentType);
    const Span span = ViewSpan(doc, a.view);
    if (span.data && elementSize > 0) {
        const bool packedFloats = a.componentType == kFloat && components == want &&
                                  a.stride == want * 4 && ComponentCount(a.type) == want;
        u64 need = 0;
        if (packedFloats && RequiredSize(a.offset, a.stride, a.count, elementSize, need) && span.Has(0, need)) {
            if (a.count > 0) std::memcpy(out.data(), span.data + a.offset, static_cast<std::size_t>(a.count * want * 4));
        } else {
            for (u64 k = 0; k < a.count; ++k) {
                u64 at = 0;
                if (!MulOk(a.stride, k, at) || !AddOk(at, a.offset, at) || !span.Has(at, elementSize)) break;
                ReadElement(span.data + at, a, components, out.data() + k * want);
            }
        }
    }
    if (!a.isSparse) return;
    const DocSparse& s = a.sparse;
    const Span indices = ViewSpan(doc, s.indicesView);
    const Span values = ViewSpan(doc, s.valuesView);
    const u64 ics = ComponentSize(s.indicesComponentType);
    if (!IsIndexComponent(s.indicesComponentType) || elementSize == 0) return;
    for (u64 r = 0; r < s.count; ++r) {
        u64 ia = 0, va = 0;
        if (!MulOk(r, ics, ia) || !AddOk(ia, s.indicesOffset, ia) || !indices.Has(ia, ics)) break;
        if (!MulOk(r, elementSize, va) || !AddOk(va, s.valuesOffset, va) || !values.Has(va, elementSize)) break;
        const u64 target = ReadIndexComponent(indices.data + ia, s.indicesComponentType);
        if (target < a.count) ReadElement(values.data + va, a, components, out.data() + target * want);
    }
}

// Index reads as the reference reader does them: 0 for a sparse accessor, one without a
// view or data, and for any element outside the loaded bytes.
struct IndexReader {
    Span span;
    u64 offset = 0;
    u64 stride = 0;
    int componentType = 0;

    IndexReader(const Document& doc, const DocAccessor& a)
        : span(a.isSparse ? Span{} : ViewSpan(doc, a.view)),
          offset(a.offset), stride(a.stride), componentType(a.componentType) {}

    u64 operator()(u64 k) const {
        const u64 cs = ComponentSize(componentType);
        u64 at = 0;
        if (!MulOk(stride, k, at) || !AddOk(at, offset, at) || !span.Has(at, cs)) return 0;
        return ReadIndexComponent(span.data + at, componentType);
    }
};

// [SECTION] Images ------------------------------------------------------------------------

// How a skipped embedded image is named: the model, and the image's place and name in it.
std::string ImageName(const std::string& modelFile, std::size_t index, const DocImage& im) {
    std::string name = modelFile + " image " + std::to_string(index);
    if (!im.name.empty()) name += " \"" + im.name + "\"";
    return name;
}

// Where an image's encoded bytes are: the readable bytes of a buffer view, or a file (the view
// wins when an image names both). Images with the same key decode to the same pixels: the same
// bytes of a buffer, or the same existing file however its URI spells the way there.
struct ImageSource {
    std::span<const std::uint8_t> bytes;
    fs::path file;
    std::string fileKey;  // the file's canonical path

    bool Exists() const { return bytes.data() || !file.empty(); }
    std::tuple<const std::uint8_t*, std::size_t, std::string> Key() const { return {bytes.data(), bytes.size(), fileKey}; }
};

ImageSource SourceOf(const Document& doc, const DocImage& im, const fs::path& baseDir) {
    ImageSource src;
    if (im.view >= 0) {
        const DocView& v = ViewOf(doc, im.view);
        if (const std::uint8_t* data = ViewData(doc, v)) src.bytes = {data, static_cast<std::size_t>(v.length)};
    } else if (im.hasUri) {
        src.file = baseDir / im.uri;
        // A path that does not resolve keeps its spelling: it may not lead where another does.
        std::error_code ec;
        const fs::path canonical = fs::canonical(src.file, ec);
        src.fileKey = (ec ? src.file : canonical).string();
    }
    return src;
}

// Adds the pixels an image's header declares to the document's running total before it is
// decoded, and fails the image that would take the total past the limit. An image refused for
// its side is never decoded and adds nothing.
void CountPixels(std::span<const std::uint8_t> encoded, u64& pixels) {
    ImageSize size;
    const int side = fileLimits::kTextureMaxSide;
    if (!ReadImageSize(encoded, size) || size.width <= 0 || size.height <= 0 || size.width > side || size.height > side)
        return;
    pixels += static_cast<u64>(size.width) * static_cast<u64>(size.height);
    if (pixels > fileLimits::kGltfImagePixels)
        Fail("decoding it would bring the file's images to " + std::to_string(pixels) + " pixels, over the " +
             std::to_string(fileLimits::kGltfImagePixels) + " pixel limit for a glTF file");
}

// An image that cannot be decoded comes out empty and silently; one refused for its size (a
// file over the image limit, a side over the texture limit) comes out empty too, but with a
// warning naming it: the missing texture is then the user's to fix.
ImageData DecodeImage(const DocImage& im, std::size_t index, const ImageSource& src, const std::string& modelFile,
                      u64& pixels, bool& warned) {
    ImageData out;
    out.name = im.name;
    ImageLoadResult result;
    FileBytes fileBytes;
    std::span<const std::uint8_t> encoded = src.bytes;
    std::string name = ImageName(modelFile, index, im);
    if (!src.file.empty()) {
        result = ReadImageFile(src.file, fileBytes);
        encoded = fileBytes;
        name = src.file.string();
    }
    if (result.Loaded() && encoded.data()) {
        CountPixels(encoded, pixels);
        result = DecodeImageWithin(encoded, name, fileLimits::kTextureMaxSide, ImageRows::TopFirst, out);
    }
    if (result.status == ImageLoadStatus::Refused) {
        // An embedded image's name already holds the model's; a file's does not.
        const std::string in = src.file.empty() ? "" : " (in " + modelFile + ")";
        std::cerr << "[WARN] GltfLoader::Load: image skipped: " << result.message << in << "\n";
        warned = true;
    }
    return out;
}

// Every image in file order, each source decoded once: an image whose source an earlier image
// decoded keeps its name but no pixels, and the textures that use it name that earlier image.
void ConvertImages(const Document& doc, const std::string& modelFile, const fs::path& baseDir, GltfAsset& asset) {
    std::map<std::tuple<const std::uint8_t*, std::size_t, std::string>, int> decoded;
    std::vector<int> holder(doc.images.size());
    u64 pixels = 0;
    asset.images.reserve(doc.images.size());
    asset.imageSkippedWithWarning.assign(doc.images.size(), false);
    for (std::size_t i = 0; i < doc.images.size(); ++i) {
        const DocImage& im = doc.images[i];
        const ImageSource src = SourceOf(doc, im, baseDir);
        holder[i] = static_cast<int>(i);
        if (src.Exists()) holder[i] = decoded.try_emplace(src.Key(), static_cast<int>(i)).first->second;
        if (holder[i] != static_cast<int>(i)) {
            asset.images.emplace_back().name = im.name;
            continue;
        }
        Within([&] { return Indexed("images", i); },
               [&] {
                   bool warned = false;
                   asset.images.push_back(DecodeImage(im, i, src, modelFile, pixels, warned));
                   asset.imageSkippedWithWarning[i] = warned;
               });
    }
    asset.textureToImage.reserve(doc.textureSources.size());
    for (const int source : doc.textureSources)
        asset.textureToImage.push_back(source < 0 ? -1 : holder[static_cast<std::size_t>(source)]);
}

// [SECTION] Meshes and tangents -----------------------------------------------------------

struct PrimitiveAttributes {
    int position = -1;
    int normal = -1;
    int uv = -1;
};

// Attribute names are a semantic, optionally followed by "_" and a set index.
PrimitiveAttributes ScanAttributes(const DocPrimitive& p) {
    PrimitiveAttributes out;
    for (const DocAttribute& at : p.attributes) {
        const std::size_t us = at.name.find('_');
        const std::string_view semantic = std::string_view(at.name).substr(0, us);
        const int set = us == std::string::npos ? 0 : std::atoi(at.name.c_str() + us + 1);
        if (semantic == "POSITION") out.position = at.accessor;
        else if (semantic == "NORMAL") out.normal = at.accessor;
        else if (semantic == "TEXCOORD" && set == 0) out.uv = at.accessor;
    }
    return out;
}

// What an accepted primitive, an indexed triangle list with positions, reads and builds.
struct PrimitiveInput {
    PrimitiveAttributes attrs;
    u64 vertices = 0;
    u64 indices = 0;
};

// False for a primitive that builds nothing (other modes, no indices, no positions).
bool BuildsTriangles(const Document& doc, const DocPrimitive& p, PrimitiveInput& in) {
    if (p.mode != 4 || p.indices < 0 || p.attributes.empty()) return false;
    in.attrs = ScanAttributes(p);
    if (in.attrs.position < 0) return false;
    in.vertices = AccessorOf(doc, in.attrs.position).count;
    in.indices = AccessorOf(doc, p.indices).count;
    return true;
}

struct BuildSize {
    u64 vertices = 0;
    u64 indices = 0;

    // Sums that would wrap stay at the largest value: they are over any limit either way.
    void Add(u64 moreVertices, u64 moreIndices) {
        if (!AddOk(vertices, moreVertices, vertices)) vertices = std::numeric_limits<u64>::max();
        if (!AddOk(indices, moreIndices, indices)) indices = std::numeric_limits<u64>::max();
    }
};

// Every primitive builds its own vertices and indices, however many share one accessor.
BuildSize MeshBuildSize(const Document& doc, const DocMesh& m) {
    BuildSize size;
    PrimitiveInput in;
    for (const DocPrimitive& p : m.primitives)
        if (BuildsTriangles(doc, p, in)) size.Add(in.vertices, in.indices);
    return size;
}

// Parts and indices are 32-bit, so no mesh may reach 2^32 of either.
static_assert(fileLimits::kGltfVertices <= std::numeric_limits<std::uint32_t>::max() &&
              fileLimits::kGltfIndices <= std::numeric_limits<std::uint32_t>::max());

// What each mesh builds, in document order. Fails (DocError) when the file's meshes together
// would build more than one file may; runs before a single vertex is built, so no count in the
// file reaches an allocation unchecked.
std::vector<BuildSize> CheckBuildSize(const Document& doc) {
    std::vector<BuildSize> sizes;
    sizes.reserve(doc.meshes.size());
    BuildSize total;
    for (const DocMesh& m : doc.meshes) {
        sizes.push_back(MeshBuildSize(doc, m));
        total.Add(sizes.back().vertices, sizes.back().indices);
    }
    if (total.vertices > fileLimits::kGltfVertices)
        Fail("its meshes build " + std::to_string(total.vertices) + " vertices, over the " +
             std::to_string(fileLimits::kGltfVertices) + " vertex limit for a glTF file");
    if (total.indices > fileLimits::kGltfIndices)
        Fail("its meshes build " + std::to_string(total.indices) + " indices, over the " +
             std::to_string(fileLimits::kGltfIndices) + " index limit for a glTF file");
    return sizes;
}

// Appends base + index for every index of the accessor; false, with `out` as it was, when an
// index reaches past the primitive's own vertices. Packed readable data is copied and checked
// in one tight pass.
bool AppendIndices(const Document& doc, const DocAccessor& a, u64 vertexCount, std::uint32_t base,
                   std::vector<std::uint32_t>& out) {
    const std::size_t first = out.size();
    out.resize(first + static_cast<std::size_t>(a.count));
    std::uint32_t* dst = out.data() + first;
    const IndexReader read(doc, a);
    const u64 cs = ComponentSize(a.componentType);
    u64 need = 0;
    u64 bound = 0;
    const bool packed = cs > 0 && a.stride == cs && RequiredSize(a.offset, a.stride, a.count, cs, need) &&
                        read.span.Has(0, need);
    const std::uint8_t* p = packed ? read.span.data + a.offset : nullptr;
    switch (packed ? a.componentType : 0) {
        case kUnsignedByte: bound = PackedIndices<std::uint8_t>(p, a.count, base, dst); break;
        case kUnsignedShort: bound = PackedIndices<std::uint16_t>(p, a.count, base, dst); break;
        case kUnsignedInt: bound = PackedIndices<std::uint32_t>(p, a.count, base, dst); break;
        default:
            for (u64 k = 0; k < a.count; ++k) {
                const u64 v = read(k);
                bound = std::max(bound, v);
                dst[k] = base + static_cast<std::uint32_t>(v);
            }
    }
    if (a.count > 0 && bound >= vertexCount) {
        out.resize(first);
        return false;
    }
    return true;
}

// Where one attribute's floats are: element k's floats start at data + k * stride.
struct FloatSource {
    const std::uint8_t* data = nullptr;
    u64 stride = 0;
};

// Fully readable FLOAT data with enough components is read where it lies; any other accessor
// (other component types, fewer components, sparse, no view, partly unreadable) is unpacked
// into `scratch` first.
FloatSource FloatsOf(const Document& doc, const DocAccessor& a, u64 want, std::vector<float>& scratch) {
    const Span span = ViewSpan(doc, a.view);
    u64 need = 0;
    if (!a.isSparse && a.componentType == kFloat && ComponentCount(a.type) >= want && span.data &&
        RequiredSize(a.offset, a.stride, a.count, ElementSize(a.type, a.componentType), need) && span.Has(0, need))
        return {span.data + a.offset, a.stride};
    UnpackFloats(doc, a, want, scratch);
    return {reinterpret_cast<const std::uint8_t*>(scratch.data()), want * sizeof(float)};
}

// Mirrored positions and normals, uvs as stored; a null source takes the default. Tangents
// start at zero: the tangent pass sums into them.
void AppendVertices(FloatSource positions, FloatSource normals, FloatSource uvs, u64 count, std::vector<Vertex>& out) {
    for (u64 k = 0; k < count; ++k) {
        Vertex v;
        float f[3];
        std::memcpy(f, positions.data + k * positions.stride, sizeof f);
        v.position = glm::vec3(f[0], f[1], -f[2]);
        if (normals.data) {
            std::memcpy(f, normals.data + k * normals.stride, sizeof f);
            v.normal = glm::vec3(f[0], f[1], -f[2]);
        } else {
            v.normal = glm::vec3(0.0f, 1.0f, 0.0f);
        }
        if (uvs.data) std::memcpy(&v.uv, uvs.data + k * uvs.stride, sizeof v.uv);
        out.push_back(v);
    }
}

// Four floats as one value (GCC/Clang vector extensions): a triangle's edges, tangent and
// bitangent sums are handled with one load, operation and store each instead of three. Lane 3
// is scratch that nothing reads (the tangent pass overwrites w at the end); edges mask it to
// zero so it never picks up the neighbouring normal's x.
typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Mask4 __attribute__((vector_size(16)));

Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void AddTo(float* p, Float4 v) {
    v += Load4(p);
    std::memcpy(p, &v, sizeof v);
}

struct ConvertScratch {
    std::vector<float> positions, normals, uvs;
    std::vector<float> bitangentSums;
};

// Appends one primitive; false, with nothing appended, when it is not an indexed triangle list
// with positions or one of its indices reaches past its own vertices.
bool AppendPrimitive(const Document& doc, const DocPrimitive& p, MeshData& mesh, ConvertScratch& s) {
    PrimitiveInput in;
    if (!BuildsTriangles(doc, p, in)) return false;
    const DocAccessor& positions = AccessorOf(doc, in.attrs.position);
    const DocAccessor& indices = AccessorOf(doc, p.indices);
    const u64 vertexCount = positions.count;

    const auto firstIndex = static_cast<std::uint32_t>(mesh.indices.size());
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    if (!AppendIndices(doc, indices, vertexCount, base, mesh.indices)) return false;
    mesh.parts.push_back({firstIndex, static_cast<std::uint32_t>(indices.count), p.material});

    // Validation makes attribute counts equal; a shorter list is not read at all.
    auto optional = [&](int accessor, u64 want, std::vector<float>& scratch) {
        if (accessor < 0 || AccessorOf(doc, accessor).count < vertexCount) return FloatSource{};
        return FloatsOf(doc, AccessorOf(doc, accessor), want, scratch);
    };
    AppendVertices(FloatsOf(doc, positions, 3, s.positions), optional(in.attrs.normal, 3, s.normals),
                   optional(in.attrs.uv, 2, s.uvs), vertexCount, mesh.vertices);
    return true;
}

// Tangent sums accumulate in the vertices' own tangents (x, y, z; w stays zero until the
// end), next to the positions and uvs each triangle reads; the bitangent sums, needed only for
// the handedness sign, live four floats per vertex in one scratch array reused from mesh to
// mesh. Each sum gets the same additions in the same order as a scalar walk would give it.
void GenerateTangents(MeshData& mesh, std::vector<float>& bitangentSums) {
    const std::size_t n = mesh.vertices.size();
    if (n == 0) return;
    Vertex* V = mesh.vertices.data();
    const std::uint32_t* I = mesh.indices.data();
    const std::size_t indexCount = mesh.indices.size();
    bitangentSums.assign(n * 4, 0.0f);
    float* B = bitangentSums.data();
    const Mask4 xyz = {-1, -1, -1, 0};

    for (std::size_t j = 0; indexCount >= 3 && j + 2 < indexCount; j += 3) {
        const std::uint32_t i0 = I[j], i1 = I[j + 1], i2 = I[j + 2];
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        Vertex &a = V[i0], &b = V[i1], &c = V[i2];
        const float du1 = b.uv.x - a.uv.x, dv1 = b.uv.y - a.uv.y;
        const float du2 = c.uv.x - a.uv.x, dv2 = c.uv.y - a.uv.y;
        const float det = du1 * dv2 - dv1 * du2;
        if (det == 0.0f) continue;
        const float r = 1.0f / det;
        // Lane 3 of a position load is the normal's x: masked out of both edges.
        const Float4 p0 = Load4(&a.position.x);
        const Float4 e1 = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(Load4(&b.position.x) - p0) & xyz);
        const Float4 e2 = reinterpret_cast<Float4>(reinterpret_cast<Mask4>(Load4(&c.position.x) - p0) & xyz);
        const Float4 t = (e1 * dv2 - e2 * dv1) * r;
        const Float4 bt = (e2 * du1 - e1 * du2) * r;
        AddTo(&a.tangent.x, t);
        AddTo(&b.tangent.x, t);
        AddTo(&c.tangent.x, t);
        AddTo(B + std::size_t{i0} * 4, bt);
        AddTo(B + std::size_t{i1} * 4, bt);
        AddTo(B + std::size_t{i2} * 4, bt);
    }

    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 nrm = V[i].normal;
        const glm::vec3 T(V[i].tangent);
        const glm::vec3 bitangent(B[i * 4], B[i * 4 + 1], B[i * 4 + 2]);
        glm::vec3 t = T - nrm * glm::dot(nrm, T);
        const float len = glm::length(t);
        if (len > 0.0f) t /= len;
        else t = glm::vec3(0.0f);
        const float w = glm::dot(glm::cross(nrm, t), bitangent) < 0.0f ? -1.0f : 1.0f;
        V[i].tangent = glm::vec4(t, w);
    }
}

// `size` is what CheckBuildSize found the mesh builds.
MeshData ConvertMesh(const Document& doc, const DocMesh& m, const BuildSize& size, ConvertScratch& scratch) {
    MeshData mesh;
    mesh.name = m.name;
    mesh.vertices.reserve(static_cast<std::size_t>(size.vertices));
    mesh.indices.reserve(static_cast<std::size_t>(size.indices));
    mesh.parts.reserve(m.primitives.size());
    for (const DocPrimitive& p : m.primitives) AppendPrimitive(doc, p, mesh, scratch);
    GenerateTangents(mesh, scratch.bitangentSums);
    return mesh;
}

// [SECTION] Nodes -------------------------------------------------------------------------

// Mirrors Z of the rotation-scale part R(q) * diag(s) and splits it again; a zero-length
// column keeps q and s as read. The quaternion comes from a trace-first conversion.
void MirrorRotationScale(const float q[4], const float s[3], glm::quat& rotation, glm::vec3& scale) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    float n[3][3] = {
        {s[0] * (1 - 2 * (y * y + z * z)), s[0] * (2 * (x * y + w * z)), s[0] * (2 * (x * z - w * y))},
        {s[1] * (2 * (x * y - w * z)), s[1] * (1 - 2 * (x * x + z * z)), s[1] * (2 * (y * z + w * x))},
        {s[2] * (2 * (x * z + w * y)), s[2] * (2 * (y * z - w * x)), s[2] * (1 - 2 * (x * x + y * y))}};
    n[0][2] = -n[0][2];
    n[1][2] = -n[1][2];
    n[2][0] = -n[2][0];
    n[2][1] = -n[2][1];
    float len[3];
    for (int c = 0; c < 3; ++c) len[c] = std::sqrt(n[c][0] * n[c][0] + n[c][1] * n[c][1] + n[c][2] * n[c][2]);
    rotation = glm::quat(w, x, y, z);  // glm's constructor takes w first
    scale = glm::vec3(s[0], s[1], s[2]);
    if (len[0] == 0.0f || len[1] == 0.0f || len[2] == 0.0f) return;
    scale = glm::vec3(len[0], len[1], len[2]);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) n[c][r] /= len[c];

    float ox, oy, oz, ow;
    const float trace = n[0][0] + n[1][1] + n[2][2];
    if (trace > 0) {
        const float S = 2 * std::sqrt(trace + 1);
        ox = (n[1][2] - n[2][1]) / S; oy = (n[2][0] - n[0][2]) / S; oz = (n[0][1] - n[1][0]) / S; ow = S / 4;
    } else if (n[0][0] > n[1][1] && n[0][0] > n[2][2]) {
        const float S = 2 * std::sqrt(1 + n[0][0] - n[1][1] - n[2][2]);
        ox = S / 4; oy = (n[1][0] + n[0][1]) / S; oz = (n[2][0] + n[0][2]) / S; ow = (n[1][2] - n[2][1]) / S;
    } else if (n[1][1] > n[2][2]) {
        const float S = 2 * std::sqrt(1 + n[1][1] - n[0][0] - n[2][2]);
        ox = (n[1][0] + n[0][1]) / S; oy = S / 4; oz = (n[2][1] + n[1][2]) / S; ow = (n[2][0] - n[0][2]) / S;
    } else {
        const float S = 2 * std::sqrt(1 + n[2][2] - n[0][0] - n[1][1]);
        ox = (n[2][0] + n[0][2]) / S; oy = (n[2][1] + n[1][2]) / S; oz = S / 4; ow = (n[0][1] - n[1][0]) / S;
    }
    rotation = glm::quat(ow, ox, oy, oz);
}

NodeData ConvertNode(const DocNode& d) {
    NodeData node;
    node.name = d.name;
    node.mesh = d.mesh;
    // A matrix node is not decomposed: it loads with the identity transform.
    static const float kIdentityRotation[4] = {0, 0, 0, 1};
    static const float kUnitScale[3] = {1, 1, 1};
    const float* t = d.hasMatrix ? nullptr : d.translation;
    if (t) node.translation = glm::vec3(t[0], t[1], -t[2]);
    MirrorRotationScale(d.hasMatrix ? kIdentityRotation : d.rotation, d.hasMatrix ? kUnitScale : d.scale,
                        node.rotation, node.scale);
    return node;
}

// [SECTION] Load --------------------------------------------------------------------------

// "glTF error: <step>: <file>: <where>: <what>": a broken map or model is named, and so is
// what broke. A reason about the file as a whole that already names it ("<file> is a
// directory, not a file", "cannot read <file>: ...") follows the step directly.
[[noreturn]] void FailStep(const char* step, const std::string& file, const DocError& e) {
    std::string what = std::string("glTF error: ") + step + ": ";
    if (!(e.where.empty() && e.what.find(file) != std::string::npos)) what += file + ": ";
    throw std::runtime_error(what + e.Text());
}

// Runs one step of Load; a failure inside it fails the load with the step's name.
template <class Step>
void RunStep(const char* step, const std::string& file, Step&& run) {
    try {
        run();
    } catch (const DocError& e) {
        FailStep(step, file, e);
    }
}

void ConvertNodes(const Document& doc, GltfAsset& asset) {
    asset.nodes.reserve(doc.nodes.size());
    for (const DocNode& d : doc.nodes) asset.nodes.push_back(ConvertNode(d));
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        for (const int c : doc.nodes[i].children) {
            asset.nodes[i].children.push_back(c);
            asset.nodes[static_cast<std::size_t>(c)].parent = static_cast<std::int32_t>(i);
        }
    }
    if (doc.scene >= 0 && !doc.scenes[static_cast<std::size_t>(doc.scene)].empty())
        asset.rootNode = doc.scenes[static_cast<std::size_t>(doc.scene)][0];
}

}  // namespace

GltfAsset GltfLoader::Load(const std::string& path) {
    const std::string resolved = ResolveRuntimePath(path.c_str());
    std::error_code ec;
    if (resolved.empty() || !fs::exists(resolved, ec)) {
        const std::string what = "GltfLoader::Load: file does not exist: " + path + " resolved=\"" + resolved + "\"";
        std::cerr << "[WARN] " << what << std::endl;
        throw std::runtime_error(what);
    }
    const fs::path baseDir = fs::path(resolved).parent_path();

    Document doc;
    RunStep("parse_file", resolved, [&] { ParseFile(resolved, doc); });
    RunStep("load_buffers", resolved, [&] { LoadBuffers(doc, baseDir.string()); });
    RunStep("validate", resolved, [&] { Validate(doc); });
    // What the meshes will build is known from the document alone: a file past the limits is
    // refused before its images are decoded.
    std::vector<BuildSize> meshSizes;
    RunStep("meshes", resolved, [&] { meshSizes = CheckBuildSize(doc); });
    RunStep("nodes", resolved, [&] { CheckNodeDepth(doc); });

    GltfAsset asset;
    RunStep("images", resolved, [&] { ConvertImages(doc, resolved, baseDir, asset); });
    asset.materials = doc.materials;
    asset.meshes.reserve(doc.meshes.size());
    ConvertScratch scratch;
    for (std::size_t k = 0; k < doc.meshes.size(); ++k)
        asset.meshes.push_back(ConvertMesh(doc, doc.meshes[k], meshSizes[k], scratch));
    ConvertNodes(doc, asset);
    return asset;
}

}  // namespace Glimmerstack
