// Drives the murkline-cmd binary through its standard input and output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/command_call.hpp"
#include "commands/image_store.hpp"
#include "hang_watchdog.hpp"
#include "image_test_files.hpp"
#include "test_support.hpp"

// The test's own environment, passed to the driver process that DriverSession spawns.
extern char** environ;

namespace murkline::app {
namespace {

using namespace testing;

// Runs the driver over the given input lines and returns its output lines.
std::vector<std::string> run_driver(const std::string& input, const std::vector<std::string>& arguments = {},
                                    const std::string& environment = "") {
    // Writes the input to a file, runs the driver under the shell with that file as standard
    // input, and reads the output file back. `environment` is prepended as shell assignments,
    // which apply to the timeout command and pass on to the driver it starts.
    ScratchDir dir;
    const auto in = dir / "in.jsonl";
    const auto out = dir / "out.jsonl";
    {
        std::ofstream file(in, std::ios::binary);
        file << input;
    }
    // The timeout only stops a hung driver; the work is bounded by the input.
    std::string command =
        environment + " timeout " + std::to_string(hang_watchdog().count()) + " '" MURKLINE_CMD_PATH "'";
    // Each argument is wrapped in single quotes so the shell passes it as one word, spaces and
    // line breaks included.
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " < '" + in.string() + "' > '" + out.string() + "'";
    // A nonzero status, from the driver or from timeout stopping it, fails the test, but whatever
    // output was written is still returned.
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    std::ifstream file(out, std::ios::binary);
    std::vector<std::string> lines;
    // Lines are split on the newline, which is dropped; a last line without one is still kept.
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// One driver run asked line by line, for calls that need an earlier answer.
class DriverSession {
public:
    // Starts the driver under timeout with pipes on its standard input and output; if either pipe
    // cannot be made, pid_ stays -1 and ask answers empty.
    DriverSession() {
        int to_driver[2] = {-1, -1};
        int from_driver[2] = {-1, -1};
        // O_CLOEXEC keeps the test's pipe ends out of the child; the dup2 targets, standard input
        // and output, do not carry that flag and stay open.
        if (::pipe2(to_driver, O_CLOEXEC) != 0 || ::pipe2(from_driver, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, to_driver[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, from_driver[1], STDOUT_FILENO);
        // The timeout only stops a hung driver.
        std::string timeout = "timeout", seconds = std::to_string(hang_watchdog().count()),
                    program = MURKLINE_CMD_PATH;
        // posix_spawnp takes mutable char pointers, so the arguments live in strings owned here.
        char* argv[] = {timeout.data(), seconds.data(), program.data(), nullptr};
        // timeout is looked up on PATH; a failed spawn leaves pid_ at -1.
        if (::posix_spawnp(&pid_, "timeout", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(to_driver[0]);
        ::close(from_driver[1]);
        input_ = to_driver[1];
        // The write end of the output pipe was closed in this process, so reads reach EOF once the
        // driver exits instead of waiting.
        output_ = ::fdopen(from_driver[0], "r");
    }
    // Closing the input first gives the driver end of input, so it can finish before waitpid waits
    // on it; waiting first could block.
    ~DriverSession() {
        if (input_ >= 0) ::close(input_);
        if (output_ != nullptr) std::fclose(output_);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }
    // Copies would close the same descriptors twice.
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    // The answer line to `request`; empty when the driver gave none.
    std::string ask(const std::string& request) {
        const std::string line = request + "\n";
        // With no driver or a short write there is no answer, so the caller sees an empty line.
        if (pid_ <= 0 || output_ == nullptr ||
            ::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return {};
        }
        std::string answer;
        // Reads up to the next newline, which is left out, or to EOF when the driver has stopped.
        for (int c = std::fgetc(output_); c != EOF && c != '\n'; c = std::fgetc(output_)) {
            answer.push_back(static_cast<char>(c));
        }
        return answer;
    }

private:
    // The timeout process, which runs the driver as its child.
    pid_t pid_ = -1;
    // Write end of the driver's standard input.
    int input_ = -1;
    // Read side of the driver's standard output.
    std::FILE* output_ = nullptr;
};

// Nine lines go in and eight answers come out, because the blank line gets none. relabel keeps its
// label across the run, so the later session_csv lists it, and a request without `args` still
// runs.
TEST(Driver, AnswersOneLinePerRequest) {
    const auto lines = run_driver(
        "{\"cmd\":\"session_csv\",\"args\":{}}\n"
        "\n"
        "{\"cmd\":\"relabel\",\"args\":{\"value\":\"a@corp.net\",\"category\":\"email\"}}\n"
        "{\"cmd\":\"relabel\",\"args\":{\"value\":\"a@corp.net\",\"category\":\"Email\"}}\n"
        "{\"cmd\":\"Analyze\",\"args\":{}}\n"
        "{\"cmd\":\"session_csv\"}\n"
        "not json\n"
        "{\"args\":{}}\n"
        "{\"cmd\":\"analyze\",\"args\":{\"revision\":0,\"profileId\":\"x\"}}\n");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], R"({"ok":"label,category,value\n"})");
    EXPECT_EQ(lines[1], R"({"ok":"[EMAIL-1]"})");
    // "Email" is not the category "email".
    EXPECT_EQ(lines[2], R"({"err":"unknown category"})");
    // An unknown command name answers with not_found instead of an error.
    EXPECT_EQ(lines[3], R"({"not_found":"Analyze"})");
    EXPECT_EQ(lines[4], R"({"ok":"label,category,value\n[EMAIL-1],email,a@corp.net\n"})");
    EXPECT_TRUE(lines[5].starts_with(R"({"err":"invalid request: )")) << lines[5];
    EXPECT_TRUE(lines[6].starts_with(R"({"err":"invalid request: )")) << lines[6];
    EXPECT_TRUE(lines[7].starts_with(R"({"err":"invalid argument `allowlist` for command `analyze`)")) << lines[7];
}

// The driver takes the first argument that names an existing regular file: the option, the
// directory and the missing file are passed over, a.png is chosen and b.png is ignored.
TEST(Driver, TheFirstExistingFileArgumentIsThePendingOpenPath) {
    ScratchDir dir;
    touch(dir / "a.png");
    touch(dir / "b.png");
    touch(dir / "-dash.png");
    std::filesystem::create_directories(dir / "folder");
    const std::string take = "{\"cmd\":\"take_pending_open\"}\n";
    const auto lines = run_driver(take + take,
                                  {"-v", (dir / "folder").string(), (dir / "missing.png").string(),
                                   (dir / "a.png").string(), (dir / "b.png").string()});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"ok\":\"" + (dir / "a.png").string() + "\"}");
    // The path is taken once; a run without file arguments has none to give.
    EXPECT_EQ(lines[1], R"({"ok":null})");
    EXPECT_EQ(run_driver(take, {})[0], R"({"ok":null})");
}

// The driver reads its command line by the program's own launch-file rule:
// names that could not reach the page intact, and things that are no regular
// file, are passed over for the next argument.
TEST(Driver, HostileFileArgumentsArePassedOver) {
    ScratchDir dir;
    // Names with bytes that are not valid UTF-8, and one with a line break, are created as real
    // files.
    for (const char* name : {"good.png", "\xff.png", "\xc0\xaf.png", "\xed\xa0\x80.png", "line\nbreak.png"}) {
        touch(dir / name);
    }
    std::filesystem::create_directories(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "link-to-folder");
    std::filesystem::create_symlink(dir / "gone.png", dir / "dangling");
    // A FIFO exists but is no regular file.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string good = (dir / "good.png").string();
    struct Case {
        const char* what;
        std::string argument;
        std::string answer;  // take_pending_open with the argument put before good.png
    };
    // Only the last case names a usable file; its line break comes back as backslash-n in the JSON
    // answer.
    const Case cases[] = {
        {"byte that is never UTF-8", (dir / "\xff.png").string(), good},
        {"overlong encoding of '/'", (dir / "\xc0\xaf.png").string(), good},
        {"encoded surrogate", (dir / "\xed\xa0\x80.png").string(), good},
        {"empty argument", "", good},
        {"FIFO", (dir / "fifo").string(), good},
        {"link to a directory", (dir / "link-to-folder").string(), good},
        {"dangling link", (dir / "dangling").string(), good},
        {"option", "--file=" + good, good},
        {"line break in a valid name", (dir / "line\nbreak.png").string(), (dir / "line\\nbreak.png").string()},
    };
    for (const Case& c : cases) {
        // Each case puts its argument before good.png, so good.png is the answer whenever the
        // argument is passed over.
        const auto lines = run_driver("{\"cmd\":\"take_pending_open\"}\n", {c.argument, good});
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], "{\"ok\":\"" + c.answer + "\"}") << c.what;
    }
}

TEST(Driver, ResourceDirectoryAndModelVariableFromTheEnvironment) {
    ScratchDir dir;
    // The resource directory has assets/models, so the source tree's own
    // models are never consulted; without the detection model there the
    // variable decides.
    touch(dir / "resources/assets/models/text-recognition.onnx");
    touch(dir / "models/text-detection.onnx");
    touch(dir / "models/text-recognition.onnx");
    // Single quotes keep the path one shell word.
    const std::string resources = "MURKLINE_RESOURCE_DIR='" + (dir / "resources").string() + "'";
    const std::string ask = "{\"cmd\":\"ocr_ready\"}\n";
    // With both files in the named directory OCR is ready; naming a directory that does not exist
    // makes it not ready.
    EXPECT_EQ(run_driver(ask, {}, resources + " MURKLINE_OCR_MODELS='" + (dir / "models").string() + "'"),
              std::vector<std::string>{R"({"ok":true})"});
    EXPECT_EQ(run_driver(ask, {}, resources + " MURKLINE_OCR_MODELS='" + (dir / "none").string() + "'"),
              std::vector<std::string>{R"({"ok":false})"});
}

// Each hostile request is followed by session_csv, whose normal answer shows the driver kept
// running after the refusal.
TEST(Driver, HostileInputIsRefusedAndTheDriverGoesOn) {
    const std::string next = "{\"cmd\":\"session_csv\"}\n";
    std::string input;
    // Nesting 10,000 deep inside the arguments.
    input += "{\"cmd\":\"set_tray_labels\",\"args\":{\"labels\":" + std::string(10000, '[') +
             std::string(10000, ']') + "}}\n" + next;
    // Invalid UTF-8 inside a string.
    input += "{\"cmd\":\"relabel\",\"args\":{\"value\":\"\xc3\x28\xff\",\"category\":\"email\"}}\n" + next;
    // 100,000 regions, decoded in full before the body answers.
    std::string regions;
    for (int i = 0; i < 100000; ++i) {
        regions += std::string(i ? "," : "") +
                   R"({"id":"r","x":1,"y":1,"w":2,"h":2,"style":["solid","black"],"is_protected":false})";
    }
    // The whole request is one input line of several megabytes; with no image loaded, the body
    // answers that none is loaded.
    input += "{\"cmd\":\"burn_preview\",\"args\":{\"revision\":0,\"regions\":[" + regions + "]}}\n" + next;

    const auto lines = run_driver(input);
    ASSERT_EQ(lines.size(), 6u);
    // Deep nesting is refused as an invalid request, before any argument is decoded.
    EXPECT_TRUE(lines[0].starts_with(R"({"err":"invalid request: JSON nested deeper than)")) << lines[0];
    // Invalid UTF-8 makes the whole line an invalid request.
    EXPECT_TRUE(lines[2].starts_with(R"({"err":"invalid request: )")) << lines[2];
    EXPECT_EQ(lines[4], R"({"err":"No image loaded"})");
    for (int i : {1, 3, 5}) EXPECT_EQ(lines[i], R"({"ok":"label,category,value\n"})");
}

// The driver has no desktop clipboard: the clipboard commands answer as they
// do when the clipboard cannot be had, and the driver goes on.
TEST(Driver, ClipboardCommandsWithoutADesktopAnswerWithTheirOwnMessages) {
    ScratchDir dir;
    write_bytes(dir / "in.png", encoded(red_blue(), ".png"));
    // A live session is needed because later requests use the revision and snapshot id from
    // earlier answers.
    DriverSession driver;
    EXPECT_EQ(driver.ask(R"({"cmd":"paste_image"})"), R"({"err":"No image on the clipboard"})");

    const std::string opened =
        driver.ask(to_compact_text(Json{{"cmd", "open_image"}, {"args", {{"path", (dir / "in.png").string()}}}}));
    auto info = parse_json(opened);
    ASSERT_TRUE(info && info->contains("ok")) << opened;
    const std::string prepared = driver.ask(to_compact_text(
        Json{{"cmd", "prepare_export"}, {"args", {{"revision", (*info)["ok"]["revision"]}, {"regions", Json::array()}}}}));
    auto snapshot = parse_json(prepared);
    ASSERT_TRUE(snapshot && snapshot->contains("ok")) << prepared;
    const Json copy{{"cmd", "copy_redacted"}, {"args", {{"snapshotId", (*snapshot)["ok"]["id"]}}}};
    // Copying fails with the inaccessible-clipboard message, as it does when no clipboard can be
    // had.
    EXPECT_EQ(driver.ask(to_compact_text(copy)),
              R"({"err":"The native clipboard is not accessible due to being held by another party."})");
    // The prepared export is still there for a file export.
    const Json save{{"cmd", "export_image"},
                    {"args",
                     {{"snapshotId", (*snapshot)["ok"]["id"]},
                      {"format", "png"},
                      {"quality", 0.9},
                      {"outPath", (dir / "out.png").string()}}}};
    // The export succeeds after the failed copy and writes the file.
    EXPECT_EQ(driver.ask(to_compact_text(save)), R"({"ok":null})");
    EXPECT_TRUE(std::filesystem::exists(dir / "out.png"));
}

// Regions at (i % 64, (i / 64) % 48) cover all 64 x 48 = 3072 pixels, each about 32 times over
// 100,000 regions, so the burned image is white throughout.
TEST(HostileArguments, HugeRegionListsBurnInOneCall) {
    ScratchDir dir;
    AppState state(test_config(dir.path()));
    {
        auto session = state.session.lock();
        store_new_image(*session, filled_image(64, 48, 50, 50, 50), std::nullopt);
    }
    Json regions = Json::array();
    for (int i = 0; i < 100000; ++i) {
        regions.push_back(Json{{"id", "r"}, {"x", i % 64}, {"y", (i / 64) % 48}, {"w", 1}, {"h", 1},
                               {"style", Json::array({"solid", "white"})}, {"is_protected", false}});
    }
    // Revision 1 matches the single store above; the JSON goes straight to call_command with no
    // text parsing.
    auto answer = call_command("burn_preview", Json{{"revision", 1u}, {"regions", regions}}, &state);
    ASSERT_TRUE(answer && answer->ok);
    // The answer is a PNG data URL of the burned preview.
    auto image = decode_png_data_url(answer_value(*answer).get<std::string>());
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, filled_image(64, 48, 255, 255, 255));
}

}  // namespace
}  // namespace murkline::app
