/*
 * Makes a certificate authority in memory with OpenSSL and signs TLS server certificates with it.
 * create() builds a self-signed P-256 root; issue() makes a fresh key per call, fills a
 * certificate from the same base, names the root as issuer and signs with the root's key;
 * writeFiles() puts the PEM text on disk. Names, public key and extensions must be in place before
 * X509_sign, since the signature covers them. Failures come back as null or empty strings, so
 * callers test the result.
 */
#include "sim/CertAuthority.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace sim {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

constexpr long kValidSeconds = 2L * 365 * 24 * 3600;

KeyPtr makeKey() { return KeyPtr(EVP_EC_gen("P-256")); }

// Writes 16 random bytes as a number straight into the certificate's own serial field. With the
// top bit cleared it stays below 2^127, so its DER form needs no extra leading byte and keeps
// within the 20 octets X.509 allows.
bool randomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn) return false;
    bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

// The value is in OpenSSL's configuration syntax. "hash" and "keyid:always" are worked out from
// the certificates in ctx, so the subject needs its public key first and the issuer its subject
// key identifier. X509_add_ext stores a copy, hence the free here.
bool addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate with the common fields filled; the caller adds extensions
// and signs.
CertPtr baseCert(EVP_PKEY* key, const std::string& commonName) {
    CertPtr cert(X509_new());
    if (!cert) return nullptr;
    // Version 2 means X.509 v3, as the field counts from zero; extensions need v3.
    if (X509_set_version(cert.get(), 2) != 1 || !randomSerial(cert.get())) return nullptr;
    // An hour of slack so that a clock a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("QuorelWiFi Simulated World"),
                               -1, -1, 0);
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                   -1, -1, 0) != 1)
        return nullptr;
    if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
    return cert;
}

// BIO_get_mem_data points into the BIO's buffer, so the text is copied out before bio is
// destroyed.
std::string certPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

std::string keyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

// Ownership moves outward: the string goes to its GENERAL_NAME, that to the stack, and
// GENERAL_NAMES_free releases the lot. Until set0 runs, the parts must be freed one by one, as the
// failure branches do.
bool addSubjectAltNames(X509* cert, const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips) {
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    if (!names) return false;
    bool ok = true;
    for (const std::string& d : dnsNames) {
        GENERAL_NAME* gn = GENERAL_NAME_new();
        ASN1_IA5STRING* s = ASN1_IA5STRING_new();
        if (!gn || !s || ASN1_STRING_set(s, d.data(), static_cast<int>(d.size())) != 1) {
            GENERAL_NAME_free(gn);
            ASN1_IA5STRING_free(s);
            ok = false;
            break;
        }
        GENERAL_NAME_set0_value(gn, GEN_DNS, s);
        sk_GENERAL_NAME_push(names, gn);
    }
    for (const std::string& ip : ips) {
        if (!ok) break;
        ASN1_OCTET_STRING* addr = a2i_IPADDRESS(ip.c_str());
        GENERAL_NAME* gn = addr ? GENERAL_NAME_new() : nullptr;
        if (!gn) {
            ASN1_OCTET_STRING_free(addr);
            ok = false;
            break;
        }
        GENERAL_NAME_set0_value(gn, GEN_IPADD, addr);
        sk_GENERAL_NAME_push(names, gn);
    }
    ok = ok && X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT) == 1;
    GENERAL_NAMES_free(names);
    return ok;
}

// Writes beside the target and renames, so a reader never sees half a file. The fchmod is needed
// because open() cuts the mode by the umask and ignores it when a .tmp file is already there.
bool writeFile(const std::string& path, const std::string& data, mode_t mode) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        off += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The subject's common name of a PEM certificate, fit for a file name.
std::string fileStem(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    CertPtr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    std::string cn;
    if (cert) {
        char buf[256] = {};
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, buf, sizeof buf) > 0) cn = buf;
    }
    std::string out;
    for (unsigned char c : cn) out += (std::isalnum(c) || c == '.' || c == '-') ? static_cast<char>(c) : '_';
    return out.empty() ? "server" : out;
}

}  // namespace

struct CertAuthority::Impl {
    KeyPtr key;
    CertPtr cert;
};

CertAuthority::CertAuthority(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
CertAuthority::~CertAuthority() = default;

std::shared_ptr<CertAuthority> CertAuthority::create() {
    auto impl = std::make_unique<Impl>();
    impl->key = makeKey();
    if (!impl->key) return nullptr;
    impl->cert = baseCert(impl->key.get(), "QuorelWiFi Simulated CA");
    if (!impl->cert) return nullptr;
    X509* c = impl->cert.get();
    if (X509_set_issuer_name(c, X509_get_subject_name(c)) != 1 ||
        !addExt(c, c, NID_basic_constraints, "critical,CA:TRUE") ||
        !addExt(c, c, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExt(c, c, NID_subject_key_identifier, "hash") ||
        X509_sign(c, impl->key.get(), EVP_sha256()) <= 0)
        return nullptr;
    return std::shared_ptr<CertAuthority>(new CertAuthority(std::move(impl)));
}

std::string CertAuthority::caPem() const { return certPem(impl_->cert.get()); }

CertAuthority::Issued CertAuthority::issue(const std::vector<std::string>& dnsNames,
                                           const std::vector<std::string>& ipAddresses) {
    if (dnsNames.empty() && ipAddresses.empty()) return {};
    KeyPtr key = makeKey();
    if (!key) return {};
    // The common name is the first DNS name, or the first address when there is none; it later
    // names the files.
    CertPtr cert = baseCert(key.get(), dnsNames.empty() ? ipAddresses.front() : dnsNames.front());
    if (!cert) return {};
    X509* c = cert.get();
    X509* ca = impl_->cert.get();
    if (X509_set_issuer_name(c, X509_get_subject_name(ca)) != 1 ||
        !addExt(c, ca, NID_basic_constraints, "critical,CA:FALSE") ||
        !addExt(c, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !addExt(c, ca, NID_ext_key_usage, "serverAuth") ||
        !addExt(c, ca, NID_subject_key_identifier, "hash") ||
        !addExt(c, ca, NID_authority_key_identifier, "keyid:always") ||
        !addSubjectAltNames(c, dnsNames, ipAddresses) ||
        X509_sign(c, impl_->key.get(), EVP_sha256()) <= 0)
        return {};
    Issued out{certPem(c), keyPem(key.get())};
    if (out.certPem.empty() || out.keyPem.empty()) return {};
    return out;
}

CertAuthority::Files CertAuthority::writeFiles(const std::string& dir, const Issued& issued) {
    ::mkdir(dir.c_str(), 0700);
    std::string stem = dir + "/" + fileStem(issued.certPem);
    Files f{dir + "/ca.pem", stem + "-cert.pem", stem + "-key.pem"};
    if (!writeFile(f.caFile, caPem(), 0644) || !writeFile(f.certFile, issued.certPem, 0644) ||
        !writeFile(f.keyFile, issued.keyPem, 0600))
        return {};
    return f;
}

}  // namespace sim
