// SPDX-License-Identifier: MIT
// The services file is a path an administrator may point anywhere: what is not
// a regular file gives no names, at once, and a file of hostile names is no
// more than text to spell out where it is shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/port_names.h"

using namespace tavrel::native;
namespace fs = std::filesystem;

namespace {

class ServicesFiles : public testing::Test {
protected:
    void SetUp() override
    {
        m_directory = fs::temp_directory_path()
                      / ("tavrel-services-files-" + std::to_string(::getpid()) + "-"
                         + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_directory);
        fs::create_directories(m_directory);
    }
    void TearDown() override { fs::remove_all(m_directory); }

    fs::path m_directory;
};

}  // namespace

// Each of these, read as a stream, never ends (/dev/zero), waits for a writer
// that never comes (a FIFO: the open itself waits), or is no file at all.
TEST_F(ServicesFiles, WhatIsNotARegularFileGivesNoNames)
{
    const fs::path fifo = m_directory / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with a writer that holds it open and never writes.
    const fs::path heldFifo = m_directory / "held-fifo";
    ASSERT_EQ(::mkfifo(heldFifo.c_str(), 0600), 0);
    const int reader = ::open(heldFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int writer = ::open(heldFifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    for (const fs::path& path : {fs::path("/dev/zero"), fs::path("/dev/urandom"), fifo, heldFifo,
                                 m_directory, fs::path("/dev/null")}) {
        const PortNames names = readPortNames(path);
        EXPECT_TRUE(names.names().empty()) << path;
    }
    ::close(writer);
    ::close(reader);
}

// A services file through a link is read as the file it names; a link to a
// FIFO is the FIFO.
TEST_F(ServicesFiles, LinksAreFollowedToWhatTheyName)
{
    const fs::path file = m_directory / "services";
    std::ofstream(file) << "http 80/tcp\n";
    fs::create_symlink(file, m_directory / "to-file");
    const fs::path fifo = m_directory / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, m_directory / "to-fifo");

    const PortNames names = readPortNames(m_directory / "to-file");
    ASSERT_NE(names.find(80, true), nullptr);
    EXPECT_EQ(*names.find(80, true), "http");
    EXPECT_TRUE(readPortNames(m_directory / "to-fifo").names().empty());
}
