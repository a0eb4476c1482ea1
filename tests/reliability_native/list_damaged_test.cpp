// `onefile list` on every row of the damaged-payload table: a non-zero status,
// nothing listed, and one line on standard error that names the file and
// says what is wrong. Each row is tried as raw attached data and inside a
// finished image.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "damaged_payloads.h"
#include "synthetic_stub.h"

namespace fs = std::filesystem;

namespace {

// status stays -1 unless the tool exited normally.
struct tool_result {
    int status = -1;
    std::string standard_output;
    std::string standard_error;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Wraps text for a POSIX shell: each single quote becomes '\'' (close, escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the tool through std::system with standard output and error redirected to fixed files in
// `folder` and input from /dev/null. Each call overwrites the files of the previous one, so the
// result must be read before the next run.
tool_result run_tool(const fs::path& folder, const std::string& arguments) {
    fs::path out = folder / "stdout";
    fs::path err = folder / "stderr";
    std::string command = quoted(ONEFILE_TOOL) + " " + arguments + " >" + quoted(out.string()) + " 2>" +
                          quoted(err.string()) + " </dev/null";
    int raw = std::system(command.c_str());
    tool_result result;
    // A tool killed by a signal reports -1, which still counts as a non-zero status below.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.standard_output = read_file(out);
    result.standard_error = read_file(err);
    return result;
}

// Not a DLL, but the listing never looks inside the entries.
std::string application_bytes() { return std::string(3000, 'd'); }

class ListDamaged : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and remove_all first clears anything
        // left by an earlier run with the same id.
        folder_ = fs::temp_directory_path() / ("onefile_list_damaged_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The stub is written once per test and serves both as the build input and as the image
        // for a row without attached data.
        byte_buffer stub = synthetic_stub();
        write_file(folder_ / "stub.exe", std::string(stub.begin(), stub.end()));
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A finished image around `attached_data`, or the stub alone for none.
    fs::path image_with(const std::optional<std::string>& attached_data) {
        // A row with nullopt lists the bare stub, which should give the "has no attached data"
        // message.
        if (!attached_data) return folder_ / "stub.exe";
        write_file(folder_ / "attached.kax", *attached_data);
        tool_result built = run_tool(folder_, "build --stub " + quoted((folder_ / "stub.exe").string()) +
                                                  " --output " + quoted((folder_ / "image.exe").string()) +
                                                  " --company Company --product Product --version 1"
                                                  " --attached-data " +
                                                  quoted((folder_ / "attached.kax").string()));
        // EXPECT rather than ASSERT because this helper returns a path; a failed build still lets
        // the listing run and fail visibly.
        EXPECT_EQ(built.status, 0) << built.standard_error;
        return folder_ / "image.exe";
    }

    fs::path folder_;
};

void expect_refused(const tool_result& result, const fs::path& listed, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.standard_output, "");
    const std::string& line = result.standard_error;
    // rfind with position 0 only checks for a prefix: the line must start with "onefile: <listed
    // path>: ".
    EXPECT_EQ(line.rfind("onefile: " + listed.string() + ": ", 0), 0u) << line;
    // The first newline must be the last character, so the error is exactly one line ending in a
    // newline.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    bool says_what = line.find("damaged attached data") != std::string::npos ||
                     line.find("has no attached data") != std::string::npos;
    EXPECT_TRUE(says_what) << line;
}

TEST_F(ListDamaged, EveryRowRefusedWithOneClearLine) {
    std::vector<damaged_payload> rows = damaged_payloads(application_bytes());
    // Records how many rows were checked, as a property in the test's result output.
    RecordProperty("rows", static_cast<int>(rows.size()));  // for scripts/reliability-report
    for (const damaged_payload& row : rows) {
        SCOPED_TRACE(row.name);
        // The raw form is only possible when the row has data; every row, nullopt included, is
        // also tried as a finished image.
        if (row.attached_data) {
            fs::path raw = folder_ / "raw.kax";
            write_file(raw, *row.attached_data);
            expect_refused(run_tool(folder_, "list " + quoted(raw.string())), raw, "raw attached data");
        }
        // The same raw bytes are wrapped by `build`, so each damage is also seen through the
        // image's container.
        fs::path image = image_with(row.attached_data);
        expect_refused(run_tool(folder_, "list " + quoted(image.string())), image, "finished image");
    }
}

}  // namespace
