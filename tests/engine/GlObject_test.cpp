/*
 * Checks the GL owner wrappers' type rules and context-free behavior: no copies, nothrow moves,
 * and empty owners that never call GL.
 */
#include "engine/GlObject.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

using Glimmerstack::GlFramebuffer;
using Glimmerstack::GlTexture;
using Glimmerstack::GlVertexArray;

// No context exists here: GLEW's function pointers are null, so any GL call would crash.
TEST(GlObject, EmptyAndMovedFromOwnersMakeNoGlCall) {
    // Copying is disabled so each name has exactly one owner to delete it.
    static_assert(!std::is_copy_constructible_v<GlTexture> && !std::is_copy_assignable_v<GlTexture>);
    static_assert(std::is_nothrow_move_constructible_v<GlFramebuffer> &&
                  std::is_nothrow_move_assignable_v<GlFramebuffer>);
    GlTexture empty;
    EXPECT_EQ(empty.Get(), 0u);
    EXPECT_FALSE(empty);
    GlTexture moved(std::move(empty));
    empty = std::move(moved);
    // Resetting an owner that holds 0 makes no GL call.
    empty.Reset();
    GlVertexArray vao;
    vao = GlVertexArray();
    EXPECT_EQ(vao.Get(), 0u);
}

TEST(GlObject, ReleaseHandsTheNameBackWithoutDeletingIt) {
    // 42 is only a number here; Release returns it without a delete, and the emptied owner has
    // nothing to delete when it dies.
    GlTexture owner(42);
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.Release(), 42u);
    EXPECT_EQ(owner.Get(), 0u);
}
