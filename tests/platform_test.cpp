/*
 * Checks the platform layer against the running system rather than fakes. The input-wait case
 * swaps standard input for a pipe and ends the wait from a second thread, once by a wake and once
 * by bytes; the path cases write real files and read back content and mode; the time case sets the
 * process's zone for one conversion. Descriptor 0, the wake state and TZ belong to the whole
 * process, so a change to them outlasts a case unless it is put back.
 */
#include "platform/InputWait.h"
#include "platform/LocalTime.h"
#include "platform/Paths.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Standard input replaced by a pipe for the test's length.
struct PipeAsStdin {
    int fds[2] = {-1, -1};
    int saved = -1;
    PipeAsStdin() {
        EXPECT_EQ(::pipe(fds), 0);
        // The original descriptor is duplicated first, because dup2 closes whatever descriptor 0
        // refers to and nothing else would lead back to it.
        saved = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
    }
    ~PipeAsStdin() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

std::chrono::milliseconds timeToReturn(void (*f)()) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
}

TEST(InputWait, EndsOnAWakeFromAnotherThreadOrOnInputAndAResetRearmsIt) {
    PipeAsStdin in;
    // A wake lasts until a reset, so one left by earlier code in the process would end the first
    // wait at once.
    rd::platform::resetInputWait();
    std::thread waker([] {
        std::this_thread::sleep_for(200ms);
        rd::platform::wakeInputWait();
    });
    // The other thread's 200 ms may start before the clock is read, so 150 ms leaves room for that
    // head start.
    EXPECT_GE(timeToReturn(rd::platform::waitForInput), 150ms);
    waker.join();
    // Woken stays woken until reset: a later question does not wait either.
    EXPECT_LT(timeToReturn(rd::platform::waitForInput), 100ms);

    rd::platform::resetInputWait();
    std::thread typist([&] {
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(::write(in.fds[1], "s\n", 2), 2);
    });
    EXPECT_GE(timeToReturn(rd::platform::waitForInput), 150ms);
    typist.join();
}

TEST(Paths, APrivateFileInAFolderWithAccentsIsWrittenWholeForItsOwnerOnly) {
    const std::string folder = rd::test::tempDir("paths") + "/Migração São João";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/Config.Ini";
    const std::string bytes = "[Origem]\r\nBanco=C:\\Dados\\BASE.FDB\r\n" + std::string(100000, 'x');
    rd::platform::writePrivateFile(path, bytes);
    rd::platform::writePrivateFile(path, bytes);  // over an existing file
    std::ifstream in(rd::platform::pathOf(path), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), bytes);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(rd::platform::absolutePath(path), path);

    try {
        rd::platform::writePrivateFile(folder + "/falta/Config.Ini", bytes);
        FAIL() << "a missing folder must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Não foi possível gravar " + folder + "/falta/Config.Ini"), std::string::npos)
            << e.what();
    }
}

TEST(Paths, TheExecutableFolderHoldsThisTestAndTheArgumentsSkipTheProgramName) {
    const std::string folder = rd::platform::executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat st;
    EXPECT_EQ(::stat((folder + "platform_test").c_str(), &st), 0) << folder;

    // Writable arrays, since argv is char**: of the 3 entries the program name is dropped and two
    // come back.
    char program[] = "redoderivi-cli", a[] = "--config", b[] = "Configuração.Ini";
    char* argv[] = {program, a, b, nullptr};
    EXPECT_EQ(rd::platform::arguments(3, argv), (std::vector<std::string>{"--config", "Configuração.Ini"}));
}

TEST(LocalTime, BreaksATimeDownInTheLocalZone) {
    ::setenv("TZ", "America/Sao_Paulo", 1);
    ::tzset();
    // 2024-01-15 03:30:00 UTC is 00:30 in São Paulo (UTC-3, no summer time since 2019).
    const std::tm tm = rd::platform::localTime(1705289400);
    ::unsetenv("TZ");
    ::tzset();
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
    EXPECT_EQ(tm.tm_year + 1900, 2024);
    EXPECT_EQ(tm.tm_mon + 1, 1);
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_hour, 0);
    EXPECT_EQ(tm.tm_min, 30);
}

}  // namespace
