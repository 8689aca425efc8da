// FileDescriptor, WriteAll, ReadAll and LockFile on real files and pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/rtl/FileDescriptor.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

FileDescriptor OpenFile(const fs::path& file, int flags) {
    return FileDescriptor(::open(file.c_str(), flags | O_CLOEXEC, 0600));
}

TEST(FileDescriptor, ClosesOnceWhenItOwnsTheDescriptor) {
    test::TempDir dir;
    const fs::path file = dir.path / "owned";
    int raw = -1;
    {
        FileDescriptor fd = OpenFile(file, O_WRONLY | O_CREAT);
        ASSERT_TRUE(fd.Valid());
        raw = fd.get();
        FileDescriptor moved(std::move(fd));
        EXPECT_FALSE(fd.Valid());
        EXPECT_EQ(raw, moved.get());
        EXPECT_NE(-1, ::fcntl(raw, F_GETFD));
    }
    errno = 0;
    EXPECT_EQ(-1, ::fcntl(raw, F_GETFD));
    EXPECT_EQ(EBADF, errno);

    FileDescriptor released = OpenFile(file, O_RDONLY);
    const int kept = released.Release();
    EXPECT_FALSE(released.Valid());
    EXPECT_TRUE(released.Close());
    EXPECT_NE(-1, ::fcntl(kept, F_GETFD));
    FileDescriptor again(kept);
    EXPECT_TRUE(again.Close());
    EXPECT_EQ(-1, ::fcntl(kept, F_GETFD));
}

TEST(FileDescriptor, WritesAndReadsWholeContents) {
    test::TempDir dir;
    const struct Case {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"empty", ""},
        {"short", "line\r\n"},
        {"zero bytes inside", std::string("a\0b\0c", 5)},
        {"larger than one read", std::string(200000, 'x') + "end"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path / c.name;
        FileDescriptor out = OpenFile(file, O_WRONLY | O_CREAT | O_TRUNC);
        ASSERT_TRUE(WriteAll(out.get(), c.bytes));
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(c.bytes.size(), fs::file_size(file));
        FileDescriptor in = OpenFile(file, O_RDONLY);
        std::string read = "before:";
        ASSERT_TRUE(ReadAll(in.get(), read));
        EXPECT_EQ("before:" + c.bytes, read);
    }
}

TEST(FileDescriptor, ReadsAPipeUntilItsWriterCloses) {
    int ends[2];
    ASSERT_EQ(0, ::pipe2(ends, O_CLOEXEC));
    FileDescriptor reader(ends[0]);
    const std::string bytes(300000, 'p');  // more than the pipe holds: the writer waits for the reader
    std::thread writer([&, fd = FileDescriptor(ends[1])] { EXPECT_TRUE(WriteAll(fd.get(), bytes)); });
    std::string read;
    EXPECT_TRUE(ReadAll(reader.get(), read));
    writer.join();
    EXPECT_EQ(bytes, read);
}

TEST(FileDescriptor, ReportsTheErrorOfABadDescriptor) {
    std::string read;
    errno = 0;
    EXPECT_FALSE(ReadAll(-1, read));
    EXPECT_EQ(EBADF, errno);
    errno = 0;
    EXPECT_FALSE(WriteAll(-1, "x"));
    EXPECT_EQ(EBADF, errno);
}

TEST(FileDescriptor, LockOfTheWholeFileIsSeenByEveryOpener) {
    test::TempDir dir;
    const fs::path file = dir.path / "locked";
    FileDescriptor holder = OpenFile(file, O_RDWR | O_CREAT);
    FileDescriptor other = OpenFile(file, O_RDONLY);
    ASSERT_TRUE(LockFile(holder.get(), false));
    errno = 0;
    EXPECT_FALSE(LockFile(other.get(), false));
    EXPECT_EQ(EWOULDBLOCK, errno);
    UnlockFile(holder.get());
    EXPECT_TRUE(LockFile(other.get(), false));
    EXPECT_FALSE(LockFile(holder.get(), false));
    other.Close();  // closing releases the lock
    EXPECT_TRUE(LockFile(holder.get(), true));
}

}  // namespace
}  // namespace orvix
