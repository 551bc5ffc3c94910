#include "engine/postprocessing/LutCubeFile.h"

#include "engine/File.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <locale>
#include <sstream>
#include <streambuf>
#include <system_error>

namespace fs = std::filesystem;

namespace Glimmerstack::postprocessing {
namespace {

constexpr const char* kWhiteSpace = " \t\n\v\f\r";
constexpr const char* kWarnTag = "[PostProcessing][LUT][WARN] ";

float Clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// Cuts the comment and surrounding white space; empty when nothing is left.
std::string_view Content(std::string_view line) {
    line = line.substr(0, line.find('#'));
    const size_t first = line.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const size_t last = line.find_last_not_of(kWhiteSpace);
    return line.substr(first, last - first + 1);
}

bool IsSkippedKeyword(std::string_view token) {
    return token == "TITLE" || token == "DOMAIN_MIN" || token == "DOMAIN_MAX" ||
           token == "LUT_1D_SIZE";
}

// strtof semantics: longest numeric prefix; no number, a range error or NaN is refused.
bool ParseRed(std::string_view token, float& red) {
    const std::string text(token);
    char* end = nullptr;
    errno = 0;
    red = std::strtof(text.c_str(), &end);
    return end != text.c_str() && errno != ERANGE && !std::isnan(red);
}

class CubeParser {
public:
    CubeParser(const std::string& pathText, std::string& error) : pathText_(pathText), error_(error) {
        rest_.imbue(std::locale::classic());
    }

    // False (with the error set) at the first failing line.
    bool Line(std::string_view raw) {
        ++lineNumber_;
        const std::string_view line = Content(raw);
        if (line.empty()) return true;
        const size_t tokenEnd = line.find_first_of(kWhiteSpace);
        const std::string_view token = line.substr(0, tokenEnd);
        const std::string_view tail =
            tokenEnd == std::string_view::npos ? std::string_view() : line.substr(tokenEnd);
        if (IsSkippedKeyword(token)) return true;
        if (token == "LUT_3D_SIZE") return SizeLine(tail);
        return DataLine(token, tail);
    }

    // A line too long to be read: the failure names its number, counted like any other line.
    bool LineTooLong(std::size_t maxBytes) {
        ++lineNumber_;
        return Fail("LUT line longer than " + ByteSizeText(maxBytes) + " at " + At());
    }

    bool Finish(Lut3DPostProcess::LutData& out) {
        if (size_ == 0) return Fail("Missing LUT_3D_SIZE in " + pathText_);
        const size_t rows = values_.size() / 4;
        if (rows != RowsOf(size_)) return Mismatch(rows);
        out.size = size_;
        out.rgba = std::move(values_);
        return true;
    }

private:
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    std::string At() const { return pathText_ + ":" + std::to_string(lineNumber_); }
    bool Mismatch(size_t rows) {
        return Fail("LUT entry count mismatch in " + pathText_ + ": expected " + std::to_string(RowsOf(size_)) +
                    ", got " + std::to_string(rows));
    }

    void Reset(std::string_view text) {
        rest_.clear();
        rest_.str(std::string(text));
    }

    bool SizeLine(std::string_view tail) {
        // A bare keyword keeps the earlier size; a token that is no number reads as 0.
        if (!tail.empty()) {
            Reset(tail);
            int parsed = 0;
            rest_ >> parsed;
            size_ = parsed;
        }
        if (size_ < 2 || size_ > 256) return Fail("Invalid LUT_3D_SIZE at " + At());
        values_.reserve(4 * RowsOf(size_));
        return true;
    }

    bool DataLine(std::string_view token, std::string_view tail) {
        if (size_ == 0) return Fail("LUT data appeared before LUT_3D_SIZE at " + At());
        float red = 0.0f;
        if (!ParseRed(token, red)) return Fail("Invalid LUT red value at " + At());
        Reset(tail);
        float green = 0.0f;
        float blue = 0.0f;
        if (!(rest_ >> green >> blue)) return Fail("Invalid LUT RGB row at " + At());
        // One row past N³ already decides the count mismatch: whatever follows it (a gigabyte of
        // rows, or garbage) is not read.
        if (values_.size() / 4 >= RowsOf(size_)) return Mismatch(values_.size() / 4 + 1);
        values_.insert(values_.end(), {Clamp01(red), Clamp01(green), Clamp01(blue), 1.0f});
        return true;
    }

    static size_t RowsOf(int size) {
        const size_t n = static_cast<size_t>(size);
        return n * n * n;
    }

    const std::string& pathText_;
    std::string& error_;
    std::istringstream rest_;
    int size_ = 0;
    uint64_t lineNumber_ = 0;
    std::vector<float> values_;
};

// One data row: "%.8f %.8f %.8f\n" of the values widened to double.
void AppendRow(std::string& out, const float* rgb) {
    char buf[96];
    char* p = buf;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *p++ = ' ';
        p = std::to_chars(p, buf + sizeof(buf), static_cast<double>(rgb[i]), std::chars_format::fixed, 8).ptr;
    }
    *p++ = '\n';
    out.append(buf, p);
}

bool WriteRows(std::ostream& os, const Lut3DPostProcess::LutData& lut) {
    // Rows go out in chunks so a 256³ table never sits in memory twice as text.
    std::string chunk;
    chunk.reserve(1 << 16);
    const size_t entries = lut.rgba.size() / 4;
    for (size_t e = 0; e < entries; ++e) {
        AppendRow(chunk, &lut.rgba[4 * e]);
        if (chunk.size() >= (1 << 16) - 128) {
            os.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    os.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return static_cast<bool>(os);
}

}  // namespace

std::string DisplayPath(const fs::path& p) {
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec);
    return ec ? p.string() : abs.string();
}

bool LutPathExists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

fs::path ResolveLutPath(const std::string& path) {
    const fs::path given(path);
    if (given.has_root_directory()) return given;
    const fs::path resolved(ResolveRuntimePath(path.c_str()));
    return LutPathExists(resolved) ? resolved : given;
}

namespace {

// A checked file's bytes for the line reader, a buffer at a time (opened by OpenFileWithin, so a
// FIFO or device swapped in after the check is refused rather than waited on or read forever);
// never more bytes than the LUT file limit, however the file grows; and no more at all once a
// stop is requested, so a reader on another thread stops within one buffer of the file, however
// long the line it is in.
class CubeFileBuffer : public std::streambuf {
public:
    CubeFileBuffer(FileDescriptor fd, std::stop_token stop) : stop_(std::move(stop)), fd_(std::move(fd)) {}

    bool Stopped() const { return stop_.stop_requested(); }
    int ReadError() const { return readError_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (fd_.Get() < 0 || left_ == 0 || stop_.stop_requested()) return traits_type::eof();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(buffer_.size(), left_));
        ssize_t n = 0;
        do {
            n = ::read(fd_.Get(), buffer_.data(), want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0) readError_ = errno;
            return traits_type::eof();
        }
        left_ -= static_cast<std::uintmax_t>(n);
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::stop_token stop_;
    FileDescriptor fd_;
    int readError_ = 0;
    std::uintmax_t left_ = fileLimits::kCube.bytes;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

// Feeds every line of the file to the parser; false (with `error` set) when the file is refused
// (not a regular file, over the LUT file limit), cannot be read, a line fails, or a stop is
// requested.
bool ParseCubeStream(const fs::path& file, const std::string& pathText, CubeParser& parser, std::string& error,
                     std::stop_token stop) {
    FileDescriptor fd;
    const FileCheck check = OpenFileWithin(file, fileLimits::kCube, fd);
    if (check.status == FileCheckStatus::TooLarge) {
        error = "LUT file too large: " + pathText + " is " + std::to_string(check.size) + " bytes, over the " +
                ByteSizeText(fileLimits::kCube.bytes) + " limit for " + fileLimits::kCube.kind;
        return false;
    }
    auto cannotOpen = [&](const std::string& reason) {
        error = "Could not open LUT file " + pathText + " (" + reason + ")";
        return false;
    };
    if (!check.Ok()) return cannotOpen(check.message);
    CubeFileBuffer bytes(std::move(fd), std::move(stop));
    std::istream in(&bytes);
    std::string line;
    for (LineRead read; (read = ReadBoundedLine(in, line, fileLimits::kCubeLineBytes)) != LineRead::End;) {
        if (bytes.Stopped()) break;
        if (read == LineRead::TooLong) return parser.LineTooLong(fileLimits::kCubeLineBytes);
        if (!parser.Line(line)) return false;
    }
    if (bytes.Stopped()) {
        error = "LUT file read stopped: " + pathText;
        return false;
    }
    // A read error ends the lines like the end of the file: it is an unreadable file, not a short one.
    if (bytes.ReadError() != 0) return cannotOpen(ReadFailureText(file, bytes.ReadError()));
    return true;
}

}  // namespace

bool ReadCubeFile(const fs::path& file, const std::string& pathText, Lut3DPostProcess::LutData& out,
                  std::string& error, std::stop_token stop) {
    CubeParser parser(pathText, error);
    return ParseCubeStream(file, pathText, parser, error, std::move(stop)) && parser.Finish(out);
}

bool CreateLutDirectory(const fs::path& file, std::string& warning) {
    const fs::path parent = file.parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (!ec) return true;
    warning = std::string(kWarnTag) + "Could not create LUT directory: " + DisplayPath(parent) + "\n";
    return false;
}

namespace {

// What every `.cube` writer puts in a file: the leading lines, the size, the domain and the rows.
std::function<bool(std::ostream&)> CubeFileBody(const std::vector<std::string_view>& header,
                                                const Lut3DPostProcess::LutData& lut) {
    return [&header, &lut](std::ostream& os) {
        os.imbue(std::locale::classic());
        for (std::string_view line : header) os << line << '\n';
        os << "LUT_3D_SIZE " << lut.size << '\n'
           << "DOMAIN_MIN 0.0 0.0 0.0\n"
           << "DOMAIN_MAX 1.0 1.0 1.0\n";
        return WriteRows(os, lut);
    };
}

const std::vector<std::string_view>& IdentityHeader() {
    static const std::vector<std::string_view> kHeader = {
        "# Vemk editable 3D LUT. Replace this file with an edited .cube LUT to change grading.",
        "# Data order is blue slices, then green rows, then red columns.",
        "TITLE \"Vemk Identity 3D LUT\"",
    };
    return kHeader;
}

constexpr std::string_view kIdentityFailure = "Could not create identity LUT: ";

}  // namespace

bool WriteCubeFile(const fs::path& file, const std::vector<std::string_view>& header,
                   const Lut3DPostProcess::LutData& lut, std::string_view fileFailure,
                   std::string& warning) {
    if (!CreateLutDirectory(file, warning)) return false;
    FileReplaceReport report;
    const bool written = ReplaceFile(file, CubeFileBody(header, lut), &report) == FileReplaceResult::Replaced;
    if (!written)
        warning = std::string(kWarnTag) + std::string(fileFailure) + DisplayPath(file) + ": " + report.reason + "\n";
    return written;
}

bool WriteIdentityCubeQuiet(const fs::path& file, int size, std::string& warning) {
    return WriteCubeFile(file, IdentityHeader(), Lut3DPostProcess::MakeIdentity(size), kIdentityFailure, warning);
}

FileCreateResult CreateIdentityCubeQuiet(const fs::path& file, int size, std::string& warning) {
    if (!CreateLutDirectory(file, warning)) return FileCreateResult::CannotOpen;
    std::string reason;
    const FileCreateResult created =
        CreateNewFile(file, CubeFileBody(IdentityHeader(), Lut3DPostProcess::MakeIdentity(size)), &reason);
    if (created != FileCreateResult::Created && created != FileCreateResult::AlreadyThere)
        warning = std::string(kWarnTag) + std::string(kIdentityFailure) + DisplayPath(file) + ": " + reason + "\n";
    return created;
}

// [SECTION] The pass's file operations (static: usable without GL)

bool Lut3DPostProcess::LoadCube(const fs::path& file, LutData& out, std::string& error) {
    return ReadCubeFile(file, file.string(), out, error);
}

Lut3DPostProcess::LutData Lut3DPostProcess::MakeIdentity(int size) {
    LutData d;
    d.size = size < 2 ? 2 : (size > 256 ? 256 : size);
    const size_t n = static_cast<size_t>(d.size);
    const float denom = static_cast<float>(d.size - 1);
    d.rgba.resize(4 * n * n * n);
    float* out = d.rgba.data();
    for (size_t b = 0; b < n; ++b) {
        for (size_t g = 0; g < n; ++g) {
            for (size_t r = 0; r < n; ++r) {
                *out++ = static_cast<float>(r) / denom;
                *out++ = static_cast<float>(g) / denom;
                *out++ = static_cast<float>(b) / denom;
                *out++ = 1.0f;
            }
        }
    }
    return d;
}

bool Lut3DPostProcess::WriteIdentityCube(const fs::path& file, int size) {
    std::string warning;
    if (WriteIdentityCubeQuiet(file, size, warning)) return true;
    std::cerr << warning << std::flush;
    return false;
}

}  // namespace Glimmerstack::postprocessing
