/*
 * Runs the update check against a local HTTPS site served by a Node script, with a certificate
 * authority that a bash script builds with openssl for each suite run. SetUpTestSuite makes the
 * certificates, starts the server with its stdout on a pipe, and reads the first line as the port.
 * Each fixture test then builds a site from that origin plus a behaviour path and trusts the
 * generated authority. The tests check that failures land in the result's error, that the time
 * limit holds, that an unknown certificate is refused, that log lines stay single, how the result
 * is written as JSON, and which URLs is_on_site accepts.
 */
#include "updates/update_check.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/json_write.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"

// Gives posix_spawn the test process's own environment for the server.
extern char** environ;

namespace pelliquart::updates {
namespace {

using namespace std::chrono_literals;

// A local update site over HTTPS with a certificate authority made for this run: started once for the suite.
class UpdateSite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TemporaryDirectory();
        const std::string make =
            std::string("bash ") + PELLIQUART_TEST_AUTHORITY_SCRIPT + " '" + folder_->path().string() + "'";
        // Zero needs both the shell and the script to succeed; a failed ASSERT returns early and
        // leaves server_ at 0.
        ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make the test certificates";

        // output[0] is the read end kept here; output[1] becomes the child's stdout.
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The child drops its copy of the read end, so only this process reads the port line.
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string folder = folder_->path().string();
        const char* argv[] = {PELLIQUART_NODE, PELLIQUART_UPDATE_SITE_SCRIPT, folder.c_str(), nullptr};
        ASSERT_EQ(
            posix_spawn(&server_, PELLIQUART_NODE, &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, read returns 0 once the server exits or closes
        // stdout, instead of waiting for the deadline.
        close(output[1]);

        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Reads until the first newline or for at most 20 s; the 100 ms poll makes the deadline
        // get checked even when nothing arrives.
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{output[0], POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0) continue;
            char buffer[64];
            const auto count = read(output[0], buffer, sizeof buffer);
            // Zero is end of file and a negative count is an error; either way no port line will
            // come.
            if (count <= 0) break;
            line.append(buffer, static_cast<std::size_t>(count));
        }
        close(output[0]);
        ASSERT_NE(line.find('\n'), std::string::npos) << "the update site did not start";
        // stoi takes the leading digits and stops at the newline, so a first line of "8443\n"
        // gives 8443.
        port_ = std::stoi(line);
    }

    static void TearDownTestSuite() {
        // server_ stays 0 when spawning never happened, and kill(0, ...) would signal the whole
        // process group.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            // Reaping the child makes sure it has exited before its certificate folder is deleted.
            waitpid(server_, nullptr, 0);
        }
        delete folder_;
    }

    static std::string origin() { return "https://127.0.0.1:" + std::to_string(port_); }

    static updates::UpdateSite site(const std::string& behaviour) {
        updates::UpdateSite site{origin() + "/" + behaviour, {}};
        site.limits.authority_file = (folder_->path() / "authority.pem").string();
        return site;
    }

    // Static so that every test shares the one server and folder made in SetUpTestSuite.
    static inline testing::TemporaryDirectory* folder_ = nullptr;
    static inline pid_t server_ = 0;
    static inline int port_ = 0;
};

TEST_F(UpdateSite, AnswersAreReadAndFailuresReportedInsideTheResult) {
    struct Case {
        const char* behaviour;
        std::optional<std::string> latest;
        bool has_update;
        std::string download_url;  // "/download" under the case's own base when empty
        std::string error_start;   // empty: no error
    };
    const Case cases[] = {
        {"newer", "2.2.0", true, origin() + "/download/2.2.0", ""},
        {"same", "2.1.2", false, "", ""},
        {"redirect-https", "2.2.0", true, origin() + "/download/2.2.0", ""},
        {"foreign-download", "2.2.0", true, "", ""},
        {"plain-download", "2.2.0", true, "", ""},
        {"empty-download", "2.2.0", true, "-", ""},
        {"numeric-version", std::nullopt, false, "", ""},
        {"unavailable", std::nullopt, false, "", "API returned status 503 Service Unavailable"},
        {"invalid", std::nullopt, false, "", "Failed to parse response: "},
        {"oversized", std::nullopt, false, "",
         "Failed to parse response: the answer is larger than 65536 bytes"},
        {"redirect-plain", std::nullopt, false, "", "Request failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto the_site = site(c.behaviour);
        const auto result = check_for_updates(the_site, "2.1.2");
        EXPECT_EQ(result.current_version, "2.1.2");
        EXPECT_EQ(result.latest_version, c.latest);
        EXPECT_EQ(result.has_update, c.has_update);
        // For "same", whose base ends in /same, an empty expectation means .../same/download; "-"
        // means the URL must be empty.
        const std::string expected_url = c.download_url.empty()  ? the_site.base_address + "/download"
                                         : c.download_url == "-" ? ""
                                                                 : c.download_url;
        EXPECT_EQ(result.download_url, expected_url);
        if (c.error_start.empty()) {
            EXPECT_EQ(result.error, std::nullopt);
        } else {
            ASSERT_TRUE(result.error.has_value());
            // Only the prefix is compared, because the text after it comes from the parser or
            // transport.
            EXPECT_EQ(result.error->substr(0, c.error_start.size()), c.error_start) << *result.error;
        }
    }
}

TEST_F(UpdateSite, ASiteThatDoesNotAnswerFailsAtTheTimeLimit) {
    auto the_site = site("hang");
    // A 300 ms limit against a 5 s bound shows the check stops at the limit rather than waiting on
    // the hanging site.
    the_site.limits.time_limit = 300ms;
    const auto began = std::chrono::steady_clock::now();
    const auto result = check_for_updates(the_site, "2.1.2");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->rfind("Request failed: ", 0), 0u) << *result.error;
    // Even after a failure, the download URL falls back to the site's own /download.
    EXPECT_EQ(result.download_url, the_site.base_address + "/download");
}

TEST_F(UpdateSite, ACertificateOutsideTheTrustedAuthoritiesIsRefused) {
    auto the_site = site("newer");
    the_site.limits.authority_file.reset();  // the system's authorities, which never signed the test site
    const auto result = check_for_updates(the_site, "2.1.2");
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->rfind("Request failed: ", 0), 0u) << *result.error;
    EXPECT_FALSE(result.has_update);
}

TEST_F(UpdateSite, TheSitesTextsNeverBreakALogLine) {
    testing::LogCapture log;
    // The site's forged version is still taken as an update, while no captured log message may
    // contain a newline.
    const auto result = check_for_updates(site("forged-version"), "2.1.2");
    EXPECT_TRUE(result.has_update);
    for (const auto& message : log.messages()) {
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(UpdateCheckResult, IsWrittenWithEveryMemberInOrder) {
    // Members come out in a fixed order with camelCase keys, and an empty optional is written as
    // null.
    EXPECT_EQ(write_json_text(updates::UpdateCheckResult{
                  "2.1.2", std::nullopt, false, "https://x.example/download", "Request failed: timed out"}),
              R"({"currentVersion":"2.1.2","latestVersion":null,"hasUpdate":false,)"
              R"("downloadUrl":"https://x.example/download","error":"Request failed: timed out"})");
    EXPECT_EQ(
        write_json_text(updates::UpdateCheckResult{"2.1.2", "2.2.0", true, "", std::nullopt}),
        R"({"currentVersion":"2.1.2","latestVersion":"2.2.0","hasUpdate":true,"downloadUrl":"","error":null})");
}

TEST(IsOnSite, OnlyTheSitesOwnHttpsOriginPasses) {
    // Accepts only https on this host, with the host compared case-insensitively and an explicit
    // :443 allowed; other ports, user info, other schemes and relative URLs fail.
    const updates::UpdateSite site{"https://pelliquart.example", {}};
    struct Case {
        const char* url;
        bool on_site;
    };
    const Case cases[] = {
        {"https://pelliquart.example/download/2.2.0", true},
        {"https://PELLIQUART.example/download", true},
        {"https://pelliquart.example:443/download", true},
        {"http://pelliquart.example/download", false},
        {"https://pelliquart.example:8443/download", false},
        {"https://pelliquart.example.evil.example/download", false},
        {"https://evil.example/pelliquart.example", false},
        {"https://pelliquart.example@evil.example/", false},
        {"https://user@pelliquart.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"/download", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(is_on_site(site, c.url), c.on_site);
    }
}

}  // namespace
}  // namespace pelliquart::updates
