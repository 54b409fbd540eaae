// The formula download against a real HTTP server on 127.0.0.1: files
// written, report texts, the status sequence and its wake-up events.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/formula_downloader.h"
#include "tests/gui/http_test_server.h"

namespace fs = std::filesystem;

namespace {

// The order here is the order of the requests, of the "Downloading" reports and of the error
// lines.
const std::vector<std::string> all_files = {"kvr.ucl", "kvr3.ucl", "wexo.ufm",
                                            "yt.uxf",  "bnx.uxf",  "wuf.uxf"};

std::string target_of(const std::string& name) {
    return "/cgi/formuladb?view;file=" + name + ";type=.txt";
}

// The file is read in binary so that CR bytes and embedded NULs compare exactly.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Report {
    int status;
    std::string message;
};

// Records the status and message seen at every wake-up event, in the
// thread that pushes it, so the sequence shows what the main loop could see.
int record_report(void* user, SDL_Event* event) {
    // An event watch runs in the thread that pushes the event. Taking download_mutex here reads
    // the message consistently with the downloader's writes to it.
    if (event->type == SDL_USEREVENT) {
        std::lock_guard<std::mutex> lock(download_mutex);
        static_cast<std::vector<Report>*>(user)->push_back({download_status.load(), download_message});
    }
    return 1;
}

class DownloaderTest : public ::testing::Test {
protected:
    // The proxy variable is cleared so that downloads connect directly unless a test sets one.
    // Each test gets its own folder, named by process id and test name. The destination is a
    // subfolder that does not exist yet, so the downloader must create it.
    void SetUp() override {
        unsetenv("http_proxy");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_AddEventWatch(record_report, &reports);
        folder = fs::temp_directory_path() /
                 ("lumarin_downloader_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        destination = folder / "UF_formulas";
    }
    // download_status is global, so it is reset to idle for the next test.
    void TearDown() override {
        SDL_DelEventWatch(record_report, &reports);
        SDL_Quit();
        fs::remove_all(folder);
        download_status.store(DownloadIdle);
    }

    static HttpServer loopback(int port) {
        HttpServer server;
        server.host = "127.0.0.1";
        server.port = port;
        return server;
    }

    // Every report must carry a message that belongs to its status.
    void expect_busy_reports_then(int final_status, size_t count) {
        ASSERT_EQ(reports.size(), count);
        EXPECT_EQ(reports[0].message, "Preparing " + destination.string() + " ...");
        for (size_t i = 0; i + 1 < reports.size(); ++i) {
            EXPECT_EQ(reports[i].status, DownloadBusy) << i;
            if (i > 0) {
                EXPECT_EQ(reports[i].message, "Downloading " + all_files[i - 1] + "...");
            }
        }
        EXPECT_EQ(reports.back().status, final_status);
        EXPECT_EQ(download_status.load(), final_status);
    }

    // Files in the folder other than the expected ones (such as temporaries).
    std::vector<std::string> stray_files(const std::vector<std::string>& expected) {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(destination)) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                stray.push_back(name);
        }
        return stray;
    }

    std::vector<Report> reports;
    fs::path folder;
    fs::path destination;
};

// A 404 and an HTML page (even after leading whitespace) count as failures and write nothing. An
// empty body, binary bytes and CRLF text are written as they came. Standard.ufm is written too.
TEST_F(DownloaderTest, WritesGoodFilesAndReportsEachBadOneInListOrder) {
    // The explicit length keeps the bytes after the embedded NUL.
    const std::string binary("\x1f\x8b\0\x01 bytes", 10);
    HttpTestServer server({
        {target_of("kvr.ucl"), {200, "kvr {\n}\n"}},
        {target_of("kvr3.ucl"), {404, "<html>gone</html>"}},
        {target_of("wexo.ufm"), {200, " \r\n\n\t<!DOCTYPE html><html></html>"}},
        {target_of("yt.uxf"), {200, ""}},
        {target_of("bnx.uxf"), {200, binary}},
        {target_of("wuf.uxf"), {200, "wuf {\r\n}\r\n"}},
    });
    download_formulas(destination, loopback(server.port()));

    expect_busy_reports_then(DownloadFailed, 8);
    EXPECT_EQ(reports.back().message,
              "Got 4/6 files. Errors:\n"
              "kvr3.ucl: HTTP 404\n"
              "wexo.ufm: server returned HTML (not in DB?)\n"
              "\nDestination: " + destination.string());
    EXPECT_EQ(read_file(destination / "kvr.ucl"), "kvr {\n}\n");
    EXPECT_TRUE(fs::exists(destination / "yt.uxf"));
    EXPECT_EQ(fs::file_size(destination / "yt.uxf"), 0u);
    EXPECT_EQ(read_file(destination / "bnx.uxf"), binary);
    EXPECT_EQ(read_file(destination / "wuf.uxf"), "wuf {\r\n}\r\n");
    EXPECT_FALSE(fs::exists(destination / "kvr3.ucl"));
    EXPECT_FALSE(fs::exists(destination / "wexo.ufm"));
    EXPECT_EQ(stray_files({"Standard.ufm", "kvr.ucl", "yt.uxf", "bnx.uxf", "wuf.uxf"}),
              std::vector<std::string>{});

    // Requests come one per file in list order, each a GET with HTTP/1.1 to its target.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), all_files.size());
    for (size_t i = 0; i < all_files.size(); ++i)
        EXPECT_EQ(requests[i].rfind("GET " + target_of(all_files[i]) + " HTTP/1.1", 0), 0u)
            << requests[i];
}

// The stub is written even when the server has no files. Its content is fixed: 255 bytes, 16
// LF-only lines, equal to standard_ufm_text.
TEST_F(DownloaderTest, WritesTheStandardStubByteForByte) {
    HttpTestServer server({});
    download_formulas(destination, loopback(server.port()));
    const std::string stub = read_file(destination / "Standard.ufm");
    EXPECT_EQ(stub.size(), 255u);
    EXPECT_EQ(std::count(stub.begin(), stub.end(), '\n'), 16);
    EXPECT_EQ(stub.find('\r'), std::string::npos);
    EXPECT_EQ(stub.substr(0, 10), "comment {\n");
    EXPECT_NE(stub.find("\ndefault:\n  title = \"Pixel\"\n  maxiter = 1\n}\n"), std::string::npos);
    EXPECT_EQ(stub, standard_ufm_text);
}

// Existing files, including an old Standard.ufm, are replaced when every download succeeds.
TEST_F(DownloaderTest, ReportsSixFilesAndOverwritesOldCopiesWhenAllSucceed) {
    std::map<std::string, CannedResponse> responses;
    for (const std::string& name : all_files) responses[target_of(name)] = {200, "new " + name};
    HttpTestServer server(responses);
    fs::create_directories(destination);
    write_file(destination / "kvr.ucl", "old kvr");
    write_file(destination / "Standard.ufm", "old stub");

    download_formulas(destination, loopback(server.port()));

    expect_busy_reports_then(DownloadDone, 8);
    EXPECT_EQ(reports.back().message,
              "Downloaded 6 formula files to\n" + destination.string() +
                  "\n\nYou can now open .upr scenes that reference external formulas "
                  "(kvr, wexo, yt, bnx, wuf, Standard).");
    for (const std::string& name : all_files)
        EXPECT_EQ(read_file(destination / name), "new " + name);
    EXPECT_EQ(read_file(destination / "Standard.ufm"), standard_ufm_text);
}

// kvr.ucl gets a response that cannot be read to the end, and kvr3.ucl collides with a folder of
// that name. Both fail while leaving what was there untouched, with no temporaries.
TEST_F(DownloaderTest, AFailedFileKeepsThePreviousGoodCopy) {
    std::map<std::string, CannedResponse> responses;
    for (const std::string& name : all_files) responses[target_of(name)] = {200, "new " + name};
    responses[target_of("kvr.ucl")] = {200, "half a fi", true, false};
    HttpTestServer server(responses);
    fs::create_directories(destination / "kvr3.ucl");  // a folder cannot be replaced by a file
    write_file(destination / "kvr.ucl", "good old kvr");

    download_formulas(destination, loopback(server.port()));

    EXPECT_EQ(reports.back().message,
              "Got 4/6 files. Errors:\nkvr.ucl: ReadData failed\nkvr3.ucl: write failed\n"
              "\nDestination: " + destination.string());
    EXPECT_EQ(read_file(destination / "kvr.ucl"), "good old kvr");
    EXPECT_TRUE(fs::is_directory(destination / "kvr3.ucl"));
    EXPECT_EQ(stray_files({"Standard.ufm", "kvr.ucl", "kvr3.ucl", "wexo.ufm", "yt.uxf",
                           "bnx.uxf", "wuf.uxf"}),
              std::vector<std::string>{});
}

// There are three failure kinds: a length announced above http_body_limit, a chunked body that
// grows past it, and a 100-byte body dripped at 50 ms steps that cannot finish inside the 1 s
// deadline. Each keeps the old file.
TEST_F(DownloaderTest, OversizedAndEndlessFilesFailWithTheirReasonAndLeaveNothing) {
    std::map<std::string, CannedResponse> responses;
    for (const std::string& name : all_files) responses[target_of(name)] = {200, "new " + name};
    responses[target_of("kvr.ucl")].announce = http_body_limit + 1;
    CannedResponse endless_chunks{200, std::string(http_body_limit + 1, 'x')};
    endless_chunks.chunked = true;
    responses[target_of("kvr3.ucl")] = endless_chunks;
    CannedResponse drip{200, std::string(100, 'x')};
    drip.drip_ms = 50;
    responses[target_of("wexo.ufm")] = drip;
    HttpTestServer server(responses);
    HttpServer short_deadline = loopback(server.port());
    short_deadline.deadline_s = 1;
    fs::create_directories(destination);
    for (const char* name : {"kvr.ucl", "kvr3.ucl", "wexo.ufm"}) write_file(destination / name, "old");

    download_formulas(destination, short_deadline);

    EXPECT_EQ(reports.back().message,
              "Got 3/6 files. Errors:\n"
              "kvr.ucl: over the 32 MiB size limit\n"
              "kvr3.ucl: over the 32 MiB size limit\n"
              "wexo.ufm: not finished within 1 s\n"
              "\nDestination: " + destination.string());
    for (const char* name : {"kvr.ucl", "kvr3.ucl", "wexo.ufm"})
        EXPECT_EQ(read_file(destination / name), "old") << name;
    EXPECT_EQ(stray_files({"Standard.ufm", "kvr.ucl", "kvr3.ucl", "wexo.ufm", "yt.uxf",
                           "bnx.uxf", "wuf.uxf"}),
              std::vector<std::string>{});
}

// The proxy points at a port with nothing listening, and the host name is under .invalid, so every
// request fails. Standard.ufm is still written.
TEST_F(DownloaderTest, AProxyWithNothingListeningFailsEveryFile) {
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(HttpTestServer::unused_port())).c_str(), 1);
    HttpServer behind_proxy;
    behind_proxy.host = "formulas.invalid";
    download_formulas(destination, behind_proxy);

    expect_busy_reports_then(DownloadFailed, 8);
    std::string lines;
    for (const std::string& name : all_files) lines += name + ": WinHttpSendRequest/Receive failed\n";
    EXPECT_EQ(reports.back().message,
              "Got 0/6 files. Errors:\n" + lines + "\nDestination: " + destination.string());
    EXPECT_TRUE(fs::exists(destination / "Standard.ufm"));
}

// A plain file sits where a parent folder must go, so creating the destination fails. The result
// is a busy report and a failed one, and no request is sent.
TEST_F(DownloaderTest, AnUncreatableFolderWritesNothing) {
    write_file(folder / "in_the_way", "a file, not a folder");
    destination = folder / "in_the_way" / "UF_formulas";
    HttpTestServer server({});
    download_formulas(destination, loopback(server.port()));

    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].status, DownloadBusy);
    EXPECT_EQ(reports[1].status, DownloadFailed);
    EXPECT_EQ(reports[1].message.rfind("mkdir failed: ", 0), 0u) << reports[1].message;
    EXPECT_GT(reports[1].message.size(), std::string("mkdir failed: ").size());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(destination));
}

// Control bytes and a byte above 0x7f in the path appear in the message as \x escapes.
TEST_F(DownloaderTest, QuotesTheFolderWithItsControlBytesEscaped) {
    write_file(folder / "in_the_way\x1b]0;t\x07\xff", "a file, not a folder");
    destination = folder / "in_the_way\x1b]0;t\x07\xff" / "UF_formulas";
    HttpTestServer server({});
    download_formulas(destination, loopback(server.port()));

    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Preparing " + folder.string() + "/in_the_way\\x1b]0;t\\x07\\xff/UF_formulas ...");
}

// The response stalls, so stop_formula_download must end the download itself. The status becomes
// failed, only one request is made and only the stub file exists.
TEST_F(DownloaderTest, StoppingAtExitEndsAStalledDownloadWithoutWritingIt) {
    HttpTestServer server({{target_of("kvr.ucl"), {200, "", false, true}}});
    start_formula_download(destination, loopback(server.port()));
    // A generous deadline: the request comes at once unless the download never starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) SDL_Delay(5);
    EXPECT_FALSE(server.requests().empty()) << "the download sent no request within 30 s";

    stop_formula_download();

    EXPECT_EQ(download_status.load(), DownloadFailed);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(stray_files({"Standard.ufm"}), std::vector<std::string>{});
}

}  // namespace
