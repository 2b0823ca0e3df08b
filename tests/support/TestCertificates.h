#pragma once
// Certificates for TLS peers, made at test time: a CA the tests trust and server certificates that either
// pass verification for "localhost" / 127.0.0.1 or fail it in one known way.
#include <string>

namespace TestSupport {

enum class ServerCertificate {
    Valid,            // localhost + IP 127.0.0.1, issued by the trusted CA
    WrongHost,        // issued by the trusted CA for "wrong-host.invalid" only
    UntrustedIssuer,  // localhost + 127.0.0.1, issued by the other CA
    Expired,          // localhost + 127.0.0.1, issued by the trusted CA, expired yesterday
};

// PEM files in `folder` (created if missing). The RSA 2048 keys are generated once per build tree, the
// certificates once per process; every server certificate shares one key.
class TestCertificates {
public:
    explicit TestCertificates(const std::string& folder);

    const std::string& caFile() const { return _caFile; }
    const std::string& otherCaFile() const { return _otherCaFile; }  // signed only UntrustedIssuer
    const std::string& keyFile() const { return _keyFile; }
    std::string certificateFile(ServerCertificate which) const;

private:
    std::string _folder;
    std::string _caFile;
    std::string _otherCaFile;
    std::string _keyFile;
};

}  // namespace TestSupport
