// The tool as a user runs it: quiet success, one line on standard error and a
// non-zero status on failure, and the commands working together on a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scratch_folder.h"
#include "synthetic_stub.h"
#include "tools/file_io.h"

namespace {

// The exit status when the tool exited normally, otherwise -1, with everything it wrote to each
// stream.
struct run_result {
    int status;
    std::string out;
    std::string err;
};

// Reads a whole file as bytes; a file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class command_line : public ::testing::Test {
protected:
    // Runs the tool with `arguments` (already quoted for the shell).
    run_result run(const std::string& arguments) {
        std::string out = folder_.path("stdout"), err = folder_.path("stderr");
        // Only the tool path and the two capture files are quoted here; paths inside `arguments`
        // are quoted by callers through quoted(). Each run overwrites the same capture files.
        std::string command = std::string("'") + ONEFILE_TOOL + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
        int raw = std::system(command.c_str());
        // std::system returns a POSIX wait status, decoded with WIFEXITED and WEXITSTATUS; the
        // capture files are read after the process has ended.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    }
    std::string quoted(const std::string& relative) { return "'" + folder_.path(relative) + "'"; }

    // Every test starts with a folder app holding app.dll and data/notes.txt, and the synthetic
    // stub written as stub.exe.
    void SetUp() override {
        folder_.write("app/app.dll", "dll");
        folder_.write("app/data/notes.txt", "notes");
        std::string error;
        ASSERT_TRUE(write_whole_file(folder_.path("stub.exe"), synthetic_stub(), &error));
    }
    scratch_folder folder_;
};

// Usage errors exit with 2, write nothing to stdout and write one stderr line that begins with the
// tool's prefix.
TEST_F(command_line, help_and_usage_errors) {
    run_result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: onefile <command>"), std::string::npos);
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"", "no command given"},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"pack --output x", "missing --dll"},
        {"pack --dll a.dll --output", "option --output needs a value"},
        {"list --bogus 1 x", "unknown option --bogus"},
        {"build --stub s --output o --company c --product p --version 1.x", "--version \"1.x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        run_result result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.out.empty());
        // rfind from position 0 is a starts-with test.
        EXPECT_EQ(result.err.rfind("onefile: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The first newline is the last character, so the message is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

// Builds from the stub and the app folder, checks the result with and without --quiet, attaches a
// changed folder, lists it, then checks against a wrong company.
TEST_F(command_line, build_check_attach_and_list_a_folder) {
    run_result build = run("build --stub " + quoted("stub.exe") + " --output " + quoted("Sablewick.exe") +
                           " --company Pellucraft --product Sablewick --version 1.1.0 --dll app.dll " +
                           quoted("app"));
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_TRUE(build.out.empty() && build.err.empty());

    run_result check = run("check --company Pellucraft --product Sablewick --version 1.1.0 " + quoted("Sablewick.exe"));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("ok   DllCharacteristics: 0x160"), std::string::npos);
    EXPECT_EQ(check.out.find("FAIL"), std::string::npos);
    run_result quiet = run("check --quiet " + quoted("Sablewick.exe"));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.out.empty());

    // more.txt is added after the build, so it shows up in the listing only if attach repacked the
    // folder; input and output name the same file.
    folder_.write("app/more.txt", "more");
    run_result attach = run("attach --image " + quoted("Sablewick.exe") + " --output " + quoted("Sablewick.exe") +
                            " --dll app.dll " + quoted("app"));
    EXPECT_EQ(attach.status, 0) << attach.err;
    run_result list = run("list " + quoted("Sablewick.exe"));
    EXPECT_EQ(list.status, 0) << list.err;
    // Compared exactly, including the backslash separator in the nested file's name.
    EXPECT_EQ(list.out, "           3           27 app.dll\n"
                        "           5           68 data\\notes.txt\n"
                        "           4           99 more.txt\n");

    // A failing check exits with 1, prints its FAIL lines on stdout and sums up on stderr in one
    // line that names the image.
    run_result failing = run("check --company Other " + quoted("Sablewick.exe"));
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(failing.out.find("FAIL version block: CompanyName: \"Other\" expected, \"Pellucraft\" found"),
              std::string::npos);
    EXPECT_EQ(failing.err, "onefile: " + folder_.path("Sablewick.exe") + ": version block: CompanyName does not hold\n");
}

// Failures while running a command, unlike usage errors, exit with 1 and still give one stderr
// line.
TEST_F(command_line, failures_are_one_line_with_status_1) {
    folder_.write("bad/app.dll", "dll");
    // CON.txt alone makes packing the bad folder fail, since CON is refused as a reserved name.
    folder_.write("bad/CON.txt", "x");
    folder_.write("damaged.kax", "KAX\x01");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"pack --dll app.dll --output " + quoted("out.kax") + " " + quoted("bad"), "CON.txt: \"CON\" is a reserved"},
        {"pack --dll missing.dll --output " + quoted("out.kax") + " " + quoted("app"), "is not a file in"},
        {"list " + quoted("damaged.kax"), "damaged attached data: entry 1"},
        {"list " + quoted("stub.exe"), "image has no attached data"},
        {"check " + quoted("nothing.exe"), "cannot open for reading"},
        {"attach --image " + quoted("stub.exe") + " --output " + quoted("x.exe") + " --attached-data " +
             quoted("damaged.kax"), "not a finished image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        run_result result = run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("onefile: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

}  // namespace
