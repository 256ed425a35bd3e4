// https: peers are verified, against the system's certificates or a file of our own.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "framework_scene.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/transfer/http/http_jobs.h"
#include "platform/framework/transfer/web_request_component.h"

using namespace bc::framework;
namespace fs = std::filesystem;

namespace {

// A self-signed certificate for 127.0.0.1, written as PEM files.
void WriteSelfSigned(const fs::path& certFile, const fs::path& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from a minute ago until an hour from now; the early start keeps a certificate made this
  // very second from counting as not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The client connects by address, so the address must stand in subjectAltName as an IP entry.
  // CA:TRUE lets the certificate act as the authority that vouches for itself. Each text is split
  // at its first "=", so "basicConstraints=critical,CA:TRUE" gives the name "basicConstraints" and
  // the value "critical,CA:TRUE".
  for (const char* ext : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
    std::string text(ext);
    const auto eq = text.find('=');
    X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &ctx, text.substr(0, eq).c_str(), text.substr(eq + 1).c_str());
    ASSERT_NE(e, nullptr);
    X509_add_ext(cert, e, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(e);
  }
  // Signing comes last because the signature covers all the fields set above. The result is the
  // signature's length, with 0 for failure.
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  std::FILE* c = std::fopen(certFile.c_str(), "w");
  PEM_write_X509(c, cert);
  std::fclose(c);
  std::FILE* k = std::fopen(keyFile.c_str(), "w");
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

class HttpsTest : public framework_test::SceneTest {};

TEST_F(HttpsTest, PeersAreVerifiedAndATrustedCertificateFileIsHonoured) {
  const fs::path cert = dir / "cert.pem", key = dir / "key.pem";
  WriteSelfSigned(cert, key);
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.set_keep_alive_timeout(1);
  server.Get("/oss", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  // Binding before the thread starts makes the port known for the URL; the system picks a free
  // one.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  Scene({{{"type", "Framework.WebRequestComponent"}}});
  auto* web = LiveComponents::Get<WebRequestComponent>();
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/oss";
  HttpResult untrusted, trusted;
  bool first = false, second = false;
  // With only the system's certificates to go by, the client must refuse the peer. The callback
  // sets its flag after copying the result, so the wait ends with the result in place.
  web->AddWebRequest(url, [&](const HttpResult& r) { untrusted = r, first = true; });
  ASSERT_TRUE(RunUntil([&] { return first; }));
  EXPECT_FALSE(untrusted.ok) << "a certificate nobody vouches for is refused";
  EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

  // The same URL and server are used again, so the certificate file is the only difference between
  // refusal and success.
  HttpJobs::Shared()->SetCaFile(cert.string());
  web->AddWebRequest(url, [&](const HttpResult& r) { trusted = r, second = true; });
  ASSERT_TRUE(RunUntil([&] { return second; }));
  // The transfer handle is shared beyond this test, so the setting is taken back before the
  // checks.
  HttpJobs::Shared()->SetCaFile("");
  EXPECT_TRUE(trusted.ok) << trusted.error;
  EXPECT_EQ(trusted.body, "secure");

  server.stop();
  // The thread works on the local server object and must have ended before that goes out of scope.
  t.join();
}

}  // namespace
