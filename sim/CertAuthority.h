#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sim {

// A certificate authority made at start, for the simulated world's TLS
// servers. The application trusts it through the extra CA file of its
// configuration; nothing outside a run ever does.
class CertAuthority {
public:
    // Nullptr when OpenSSL fails to make the key or the certificate.
    static std::shared_ptr<CertAuthority> create();
    ~CertAuthority();
    CertAuthority(const CertAuthority&) = delete;
    CertAuthority& operator=(const CertAuthority&) = delete;

    std::string caPem() const;

    // A server key and certificate signed by this authority, valid for these
    // DNS names and IPv4 addresses (subjectAltName). Empty PEMs on failure.
    struct Issued {
        std::string certPem, keyPem;
    };
    Issued issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses);

    // Writes the CA certificate, the server certificate and its key (0600)
    // into dir, named after the certificate's first name, and returns the
    // paths; empty paths when a file cannot be written.
    struct Files {
        std::string caFile, certFile, keyFile;
    };
    Files writeFiles(const std::string& dir, const Issued& issued);

private:
    struct Impl;
    explicit CertAuthority(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
