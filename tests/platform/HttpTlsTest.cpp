#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "TestServer.h"
#include "platform/config/AppConfig.h"
#include "platform/net/Http.h"
#include "sim/CertAuthority.h"

using namespace platform;

namespace {

constexpr long kCurlPeerFailedVerification = 60;

class HttpTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qn-tls-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        ca_ = sim::CertAuthority::create();
        ASSERT_TRUE(ca_);
        // The certificate names the host and the loopback address, not the
        // backup name used below.
        auto issued = ca_->issue({"portal.test.example"}, {"127.0.0.1"});
        ASSERT_FALSE(issued.certPem.empty());
        files_ = ca_->writeFiles(dir_.string(), issued);
        ASSERT_FALSE(files_.caFile.empty());
        srv_ = std::make_unique<TestServer>(files_.certFile, files_.keyFile);
        srv_->server().Get("/", [](const httplib::Request& rq, httplib::Response& r) {
            r.set_content("host=" + rq.get_header_value("Host"), "text/plain");
        });
        ASSERT_TRUE(srv_->start());
    }
    void TearDown() override {
        srv_.reset();
        Http::setExtraCaFile("");
        AppConfig::load();
        std::filesystem::remove_all(dir_);
    }

    HttpResponse fetch(std::optional<std::string> tlsHostName = std::nullopt) {
        HttpRequest rq;
        rq.url = srv_->url("/");
        // Generous: a loaded machine under the sanitizers can take seconds
        // over a handshake, and time is not what these tests look at.
        rq.timeoutSeconds = 30;
        rq.tlsHostName = std::move(tlsHostName);
        return Http::perform(rq);
    }

    std::filesystem::path dir_;
    std::shared_ptr<sim::CertAuthority> ca_;
    sim::CertAuthority::Files files_;
    std::unique_ptr<TestServer> srv_;
};

void expectRefused(const HttpResponse& r) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->domain, kHttpErrorDomainCurl);
    EXPECT_EQ(r.error->code, kCurlPeerFailedVerification);
}

TEST_F(HttpTlsTest, UnknownAuthorityIsRefusedAndTheConfiguredOneAccepted) {
    expectRefused(fetch());

    Http::setExtraCaFile(files_.caFile);
    HttpResponse ok = fetch();
    ASSERT_TRUE(ok.ok()) << ok.error->message;
    EXPECT_EQ(ok.status, 200);

    // Another authority written over the same file is read anew, and the old
    // one is trusted no more.
    auto other = sim::CertAuthority::create();
    ASSERT_TRUE(other);
    std::ofstream(files_.caFile, std::ios::trunc) << other->caPem();
    expectRefused(fetch());

    // With nothing set, the configuration names the file.
    Http::setExtraCaFile("");
    std::ofstream(files_.caFile, std::ios::trunc) << ca_->caPem();
    ASSERT_FALSE(AppConfig::loadWithOverlay(Json{{"tls", {{"caFile", files_.caFile}}}}).has_value());
    EXPECT_EQ(Http::extraCaFile(), files_.caFile);
    EXPECT_TRUE(fetch().ok());
}

TEST_F(HttpTlsTest, ASettledFileIsNotReadAgainUntilItChanges) {
    Http::setExtraCaFile(files_.caFile);
    for (int i = 0; i < 3; ++i) {
        // Between the first and the second, the file gets old enough that its
        // stamp alone tells whether it changed.
        if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3100));
        HttpResponse r = fetch();
        ASSERT_TRUE(r.ok()) << "fetch " << i << ": " << r.error->message;
    }

    auto other = sim::CertAuthority::create();
    ASSERT_TRUE(other);
    std::ofstream(files_.caFile, std::ios::trunc) << other->caPem();
    expectRefused(fetch());
}

// A plain exchange verifies nothing until it is sent on to a TLS peer; the
// hop that is verifies it under the file as it is then.
TEST_F(HttpTlsTest, APlainExchangeSentOnToTlsIsVerifiedThere) {
    TestServer plain;
    plain.server().Get("/", [this](const httplib::Request&, httplib::Response& r) {
        r.set_redirect(srv_->url("/"));
    });
    ASSERT_TRUE(plain.start());
    auto fetchPlain = [&] {
        HttpRequest rq;
        rq.url = plain.url("/");
        rq.timeoutSeconds = 30;
        return Http::perform(rq);
    };
    expectRefused(fetchPlain());

    Http::setExtraCaFile(files_.caFile);
    HttpResponse ok = fetchPlain();
    ASSERT_TRUE(ok.ok()) << ok.error->message;
    EXPECT_EQ(ok.body, "host=127.0.0.1:" + std::to_string(srv_->port()));

    auto other = sim::CertAuthority::create();
    ASSERT_TRUE(other);
    std::ofstream(files_.caFile, std::ios::trunc) << other->caPem();
    expectRefused(fetchPlain());
}

TEST_F(HttpTlsTest, BackupAddressStillVerifiesTheHostName) {
    Http::setExtraCaFile(files_.caFile);
    HttpResponse r = fetch("portal.test.example");
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_EQ(r.body, "host=portal.test.example:" + std::to_string(srv_->port()));
    EXPECT_EQ(r.effectiveUrl, srv_->url("/"));  // still the address the caller asked for

    // A name the certificate does not carry fails, though the address matches.
    expectRefused(fetch("other.test.example"));
}

}  // namespace
