#pragma once
// An in-memory glyph atlas backend for headless tests and benchmarks: pages are byte images,
// and every page request and upload is recorded so tests can check what the cache wrote.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/font/GlyphAtlas.h"

namespace testsupport {

class FakeGlyphAtlasBackend final : public Glimmerstack::font::IGlyphAtlasBackend {
public:
    struct Page {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> texels;
        std::uint8_t At(int x, int y) const { return texels[static_cast<std::size_t>(y) * width + x]; }
    };
    struct Upload {
        int page, x, y, width, height;
    };

    std::vector<Page> pages;
    std::vector<Upload> uploads;

    void UploadAlpha8(int page, int x, int y, int width, int height,
                      std::span<const std::uint8_t> alpha) override {
        uploads.push_back({page, x, y, width, height});
        Page& p = pages.at(static_cast<std::size_t>(page));
        // A block outside its page is a packer fault: fail loudly instead of writing past it.
        if (x < 0 || y < 0 || x + width > p.width || y + height > p.height) {
            throw std::logic_error("FakeGlyphAtlasBackend: upload outside the page");
        }
        if (alpha.size() < static_cast<std::size_t>(width) * height) {
            throw std::logic_error("FakeGlyphAtlasBackend: alpha span too small");
        }
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                p.texels[static_cast<std::size_t>(y + row) * p.width + x + col] =
                    alpha[static_cast<std::size_t>(row) * width + col];
            }
        }
    }

    std::pair<int, int> GetPageSize(int page) const override {
        if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) return {0, 0};
        return {pages[static_cast<std::size_t>(page)].width, pages[static_cast<std::size_t>(page)].height};
    }

    int EnsurePage(int width, int height) override {
        pages.push_back(Page{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)});
        return static_cast<int>(pages.size()) - 1;
    }
};

}  // namespace testsupport
