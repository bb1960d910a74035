/*
 * Checks the platform layer's Win32-style resource, icon and global memory calls. The resource
 * tests look an entry up by type and id, load its bytes and compare them with the files under res;
 * some override entries through state that outlives a test, so the fixture clears it afterwards.
 * The memory tests follow a block from allocation through locking and streaming to its release.
 * Their counters are shared as well, so they compare with a count taken at the start, not with
 * fixed numbers.
 */
#include "platform/GlobalMemory.h"
#include "platform/Resources.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/GlobalMemoryTracking.h"
#include "platform/detail/TestResources.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the bytes, so the result stays valid after a test replaces or hides the entry. A resource
// that does not load gives an empty array.
QByteArray ResourceBytes(HRSRC resource)
{
    HMODULE module = GetModuleHandleW(nullptr);
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    return data ? QByteArray(data, static_cast<int>(SizeofResource(module, resource))) : QByteArray();
}

// A file that cannot be opened gives an empty array, which a comparison alone would not tell from
// an empty resource.
QByteArray SourceFile(const char* name)
{
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/res/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ResourcesTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test body early, so no override reaches the next test.
    void TearDown() override { platform::detail::ResetTestResources(); }
};

TEST_F(ResourcesTest, EveryPictureOfTheExecutableIsFoundByTypeAndId)
{
    struct Entry {
        LPCWSTR type;
        int id;
        std::string file;
        QSize size;
    };
    std::vector<Entry> table = {{u"PNG", 139, "logo.png", QSize(399, 111)}};
    // Ids 140 to 149 are ten covers and 159 to 164 six faces; with the logo that makes 17 entries.
    // File names are built from the id, so id 140 is compared with cover_140.jpg.
    for (int id = 140; id <= 149; ++id)
        table.push_back({u"JPG", id, "cover_" + std::to_string(id) + ".jpg", QSize(600, 600)});
    for (int id = 159; id <= 164; ++id)
        table.push_back({u"PNG", id, "face_" + std::to_string(id) + ".png", QSize(48, 48)});

    HMODULE executable = GetModuleHandleW(nullptr);
    ASSERT_NE(executable, nullptr);
    for (const Entry& entry : table) {
        SCOPED_TRACE(entry.file);
        HRSRC resource = FindResourceW(executable, MAKEINTRESOURCEW(entry.id), entry.type);
        ASSERT_NE(resource, nullptr);
        const QByteArray bytes = ResourceBytes(resource);
        EXPECT_EQ(bytes, SourceFile(entry.file.c_str()));
        // Also catches a missing file paired with an empty resource: the bytes would be equal, but
        // no picture of the expected size would decode from them.
        EXPECT_EQ(QImage::fromData(bytes).size(), entry.size);
        // The same entry again: handles and bytes stay put.
        EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(entry.id), entry.type), resource);
    }
}

TEST_F(ResourcesTest, WhatTheExecutableDoesNotHaveIsNotFound)
{
    struct Missing {
        LPCWSTR type;
        int id;
    };
    // Ids just outside each range, such as PNG 165 after the last face, and ids that exist only
    // under another type: 140 is a JPG and 139 a PNG. A lookup by id alone would find these.
    const Missing missing[] = {
        {u"PNG", 138}, {u"PNG", 140}, {u"PNG", 165}, {u"JPG", 139}, {u"JPG", 150}, {u"BMP", 139}, {u"ICON", 139},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.id);
        EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m.id), m.type), nullptr);
    }
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

TEST_F(ResourcesTest, TypeNamesAreComparedWithoutRegardToCase)
{
    // A null module means the executable itself, as in Win32.
    HRSRC upper = FindResourceW(nullptr, MAKEINTRESOURCEW(139), u"PNG");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(139), u"png"), upper);
}

TEST_F(ResourcesTest, TestsCanStandInBytesOrHideAResourceUntilReset)
{
    const QByteArray original = ResourceBytes(FindResourceW(nullptr, MAKEINTRESOURCEW(140), u"JPG"));
    // Without this, an empty original would let the comparison after the reset pass with nothing
    // restored.
    ASSERT_FALSE(original.isEmpty());

    // Three kinds of override follow: 140 is replaced, 7777 is added where the executable has
    // nothing, and 141 is hidden. Each is looked up afresh, since a handle found earlier need not
    // reflect the change.
    platform::detail::SetTestResource(u"JPG", 140, QByteArray("other bytes"));
    EXPECT_EQ(ResourceBytes(FindResourceW(nullptr, MAKEINTRESOURCEW(140), u"JPG")), QByteArray("other bytes"));
    platform::detail::SetTestResource(u"JPG", 7777, QByteArray("new"));
    EXPECT_EQ(ResourceBytes(FindResourceW(nullptr, MAKEINTRESOURCEW(7777), u"JPG")), QByteArray("new"));
    platform::detail::HideTestResource(u"JPG", 141);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(141), u"JPG"), nullptr);

    // One reset must undo all three: 140 has its own bytes again, 141 is back and 7777 is gone.
    platform::detail::ResetTestResources();
    EXPECT_EQ(ResourceBytes(FindResourceW(nullptr, MAKEINTRESOURCEW(140), u"JPG")), original);
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(141), u"JPG"), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(7777), u"JPG"), nullptr);
}

TEST_F(ResourcesTest, TheApplicationIconLoadsAtTheStandardIconSize)
{
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(platform::detail::IconImage(icon).size(), QSize(32, 32));
    EXPECT_TRUE(DestroyIcon(icon));

    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(129)), nullptr);
    // Here the entry exists but its bytes do not decode, which must give no icon, just like the
    // absent id 129. It comes last because it replaces the icon loaded above.
    platform::detail::SetTestResource(u"ICON", 128, QByteArray("no picture"));
    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128)), nullptr);
}

TEST(GlobalMemory, FixedBlocksLiveFromAllocToFree)
{
    const int live = platform::detail::LiveGlobalBlockCount();
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(platform::detail::LiveGlobalBlockCount(), live + 1);
    EXPECT_EQ(GlobalSize(block), 10u);
    void* data = GlobalLock(block);
    EXPECT_EQ(data, block);  // a fixed block's handle is its address
    std::memset(data, 0xAB, 10);
    // FALSE is not a failure here: as in Win32, it says that the lock count has reached zero.
    EXPECT_FALSE(GlobalUnlock(block));  // no lock left
    EXPECT_FALSE(GlobalUnlock(block));  // was not locked

    // GlobalFree answers null on success and hands the handle back on failure, which is why the
    // second free below expects the block itself.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(platform::detail::LiveGlobalBlockCount(), live);
    EXPECT_EQ(GlobalFree(block), block);  // no longer a block
    EXPECT_EQ(GlobalLock(block), nullptr);

    // Only fixed blocks are given out; a refused request must not change the count of live blocks.
    EXPECT_EQ(GlobalAlloc(0x0002 /* movable */, 10), nullptr);
    EXPECT_EQ(platform::detail::LiveGlobalBlockCount(), live);
}

TEST(GlobalMemory, AStreamReadsTheWholeBlockAndFreesItOnlyWhenAskedTo)
{
    // The same steps run with the caller keeping the block and with the stream owning it; only the
    // count after the last Release differs.
    for (BOOL deleteOnRelease : {FALSE, TRUE}) {
        SCOPED_TRACE(deleteOnRelease);
        const int live = platform::detail::LiveGlobalBlockCount();
        HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
        std::memcpy(GlobalLock(block), "abcd", 4);
        GlobalUnlock(block);

        IStream* stream = nullptr;
        ASSERT_EQ(CreateStreamOnHGlobal(block, deleteOnRelease, &stream), S_OK);
        ASSERT_NE(stream, nullptr);
        const BYTE* data = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(platform::detail::StreamBytes(stream, &data, &size));
        // The four bytes have no terminator, so the string must be built with the size the stream
        // reports.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "abcd");

        // A new stream holds one reference, so AddRef gives 2 and the releases give 1 and 0. The
        // block must survive the first release even when the stream owns it.
        EXPECT_EQ(stream->AddRef(), 2u);
        EXPECT_EQ(stream->Release(), 1u);
        EXPECT_EQ(platform::detail::LiveGlobalBlockCount(), live + 1);
        EXPECT_EQ(stream->Release(), 0u);
        EXPECT_EQ(platform::detail::LiveGlobalBlockCount(), live + (deleteOnRelease ? 0 : 1));
        if (!deleteOnRelease) {
            // With FALSE the block is still the caller's after the stream has gone, and freeing it
            // here keeps the count level for later tests.
            EXPECT_EQ(GlobalFree(block), nullptr);
        }
    }
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
}

TEST(GlobalMemory, FreeingABlockUnderAStreamIsRecorded)
{
    const int before = platform::detail::BlocksFreedUnderLiveStream();
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    // The free succeeds although the stream still refers to the block; the mistake shows only in
    // the counter.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(platform::detail::BlocksFreedUnderLiveStream(), before + 1);
    // The stream was made with FALSE, so this release does not free the block a second time.
    stream->Release();

    // Stream gone first: nothing to record.
    block = GlobalAlloc(GMEM_FIXED, 4);
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    stream->Release();
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(platform::detail::BlocksFreedUnderLiveStream(), before + 1);
}

} // namespace
