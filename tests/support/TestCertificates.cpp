/*
 * Issues a small set of TLS certificates and writes them as PEM files into a folder the caller
 * names. Keys come from a file shared by the processes of a build tree, or are generated and
 * stored there if it cannot supply them. From those keys Material builds two CAs and four server
 * certificates once per process and keeps only their PEM text. Each TestCertificates object then
 * writes copies of that text, so several folders in one process hold identical files. OpenSSL
 * objects are held by owning pointers, and failed steps that pass through Check become exceptions.
 */
#include "support/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

namespace TestSupport {

namespace {

// Turns a C free function into a deleter type without state, so the smart pointers below need no
// function pointer at run time.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* pointer) const { Free(pointer); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertificatePointer = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPointer = std::unique_ptr<BIO, Deleter<BIO_free>>;

constexpr long kDay = 24 * 3600;

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

const unsigned char* Bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

KeyPointer NewKey()
{
    KeyPointer key(EVP_RSA_gen(2048));
    Check(key != nullptr, "RSA key generation");
    return key;
}

// The key file holds the keys in this order and ReadKeys tells them apart by position alone, so
// writer and reader must change together.
struct Keys {
    KeyPointer ca, otherCa, server;
};

std::string Pem(X509* certificate)
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    // data points into memory owned by the BIO, so the text is copied out before bio is released.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string Pem(EVP_PKEY* key)
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    // The null cipher leaves the key unencrypted, so a server can load it without a passphrase.
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The keys a file holds, or nothing when it is missing or holds fewer than three.
std::optional<Keys> ReadKeys(const std::string& path)
{
    BioPointer bio(BIO_new_file(path.c_str(), "r"));
    if (!bio)
        return std::nullopt;
    KeyPointer read[3];
    // Each read continues where the last one stopped in the BIO, which is how three calls yield
    // three successive keys. A file cut short ends in nullopt, and SharedKeys then generates a new
    // set.
    for (KeyPointer& key : read) {
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        if (!key)
            return std::nullopt;
    }
    return Keys{std::move(read[0]), std::move(read[1]), std::move(read[2])};
}

// Generating a key takes a few hundred milliseconds of a core and every test case is a process of its own, so the
// keys are made once for the build tree and kept in KAVO_TEST_KEY_FILE; each process issues its certificates from
// them. Processes that find no file at the same time each make a set and rename it into place: readers see one
// whole set or none.
Keys SharedKeys()
{
    const std::string path = KAVO_TEST_KEY_FILE;
    if (std::optional<Keys> kept = ReadKeys(path))
        return std::move(*kept);
    // Two keys are generated on other threads while this one makes the third, so the wait is about
    // that of the slowest key, given enough cores.
    auto caKeyJob = std::async(std::launch::async, NewKey);
    auto otherCaKeyJob = std::async(std::launch::async, NewKey);
    Keys made{nullptr, nullptr, NewKey()};
    made.ca = caKeyJob.get();
    made.otherCa = otherCaKeyJob.get();
    // The process id keeps simultaneous writers out of each other's files. Staying beside the
    // target keeps the rename within one file system, where it replaces the file atomically.
    const std::string written = path + "." + std::to_string(::getpid());
    {
        // The enclosing block closes the file before it is renamed.
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << Pem(made.ca.get()) << Pem(made.otherCa.get()) << Pem(made.server.get());
        Check(static_cast<bool>(out.flush()), written.c_str());
    }
    // If several processes get here, the last rename wins. The others carry on with the set they
    // made, which still works because a process takes its certificates and its written key from
    // one set.
    Check(std::rename(written.c_str(), path.c_str()) == 0, path.c_str());
    return made;
}

// The context tells OpenSSL which certificates to take key identifiers from when value asks for
// "hash" or "keyid". X509_add_ext stores a copy, so the extension is freed here.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

struct Validity {
    long fromSeconds;  // relative to now
    long untilSeconds;
};

// issuer == nullptr makes a self-signed CA.
CertificatePointer Issue(const std::string& commonName, const char* subjectAltName, EVP_PKEY* subjectKey,
                         X509* issuer, EVP_PKEY* issuerKey, long serial, Validity validity)
{
    CertificatePointer certificate(X509_new());
    X509* c = certificate.get();
    Check(c != nullptr, "X509_new");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), validity.fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(c), validity.untilSeconds);
    X509_set_pubkey(c, subjectKey);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, Bytes("Kavo tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, Bytes(commonName.c_str()), -1, -1, 0);
    // A self-signed certificate is its own signer, so its subject name has to be complete before
    // it is copied as the issuer name.
    X509* signer = issuer ? issuer : c;
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    // This must follow X509_set_pubkey, whose key it hashes, and precede the authority identifier.
    // For a CA, signer is c itself, and "keyid:always" fails if the signer has no subject key
    // identifier yet.
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    if (issuer) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        // subjectAltName must not be null on this branch; the CA calls pass nullptr because they
        // never get here.
        AddExtension(c, signer, NID_subject_alt_name, subjectAltName);
    } else {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    // X509_sign returns the signature's length, hence the test for more than 0.
    Check(X509_sign(c, issuerKey ? issuerKey : subjectKey, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

// The certificates are issued once per process, from the build tree's keys.
struct Material {
    std::string ca, otherCa, key, valid, wrongHost, untrusted, expired;

    Material()
    {
        const Keys keys = SharedKeys();
        const KeyPointer& caKey = keys.ca;
        const KeyPointer& otherCaKey = keys.otherCa;
        const KeyPointer& serverKey = keys.server;
        // Valid from 86400 seconds ago until 2592000 seconds from now, so a peer whose clock lags
        // by some hours still accepts it.
        const Validity current{-kDay, 30 * kDay};
        const CertificatePointer caCertificate =
            Issue("Kavo Test CA", nullptr, caKey.get(), nullptr, nullptr, 1, current);
        const CertificatePointer otherCaCertificate =
            Issue("Kavo Other CA", nullptr, otherCaKey.get(), nullptr, nullptr, 2, current);
        const char* localhost = "DNS:localhost,IP:127.0.0.1";
        X509* trusted = caCertificate.get();
        ca = Pem(trusted);
        otherCa = Pem(otherCaCertificate.get());
        key = Pem(serverKey.get());
        // The temporary certificate lives until the end of the full statement, so the raw pointer
        // is still valid while Pem reads it.
        valid = Pem(Issue("localhost", localhost, serverKey.get(), trusted, caKey.get(), 10, current).get());
        // Issuer and dates match the valid certificate, leaving the host name as the one reason to
        // reject it.
        wrongHost = Pem(Issue("wrong-host.invalid", "DNS:wrong-host.invalid", serverKey.get(), trusted, caKey.get(),
                              11, current).get());
        // Carries the same names and dates as the valid one; a client that trusts other-ca.pem
        // instead would accept it.
        untrusted = Pem(Issue("localhost", localhost, serverKey.get(), otherCaCertificate.get(), otherCaKey.get(),
                              12, current).get());
        // The period ran from 30 days ago to one day ago, so it is over whatever the time zone.
        expired = Pem(Issue("localhost", localhost, serverKey.get(), trusted, caKey.get(), 13,
                            Validity{-30 * kDay, -kDay}).get());
    }
};

const Material& SharedMaterial()
{
    // Initialised on the first call, with concurrent callers waiting for it. If the constructor
    // throws, the next call tries again.
    static const Material material;
    return material;
}

std::string Write(const std::string& folder, const std::string& name, const std::string& pem)
{
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pem;
    Check(static_cast<bool>(out.flush()), path.c_str());
    // Readable by servers that drop privileges before loading them; these keys protect nothing.
    ::chmod(path.c_str(), 0644);
    return path;
}

const char* FileName(ServerCertificate which)
{
    switch (which) {
    case ServerCertificate::Valid: return "server-valid.pem";
    case ServerCertificate::WrongHost: return "server-wrong-host.pem";
    case ServerCertificate::UntrustedIssuer: return "server-untrusted.pem";
    case ServerCertificate::Expired: return "server-expired.pem";
    }
    // Reached only by a value that is not one of the enumerators, such as one made by a cast.
    throw std::invalid_argument("unknown ServerCertificate");
}

}  // namespace

TestCertificates::TestCertificates(const std::string& folder) : _folder(folder)
{
    const Material& material = SharedMaterial();
    std::filesystem::create_directories(folder);
    _caFile = Write(folder, "ca.pem", material.ca);
    _otherCaFile = Write(folder, "other-ca.pem", material.otherCa);
    _keyFile = Write(folder, "server-key.pem", material.key);
    Write(folder, FileName(ServerCertificate::Valid), material.valid);
    Write(folder, FileName(ServerCertificate::WrongHost), material.wrongHost);
    Write(folder, FileName(ServerCertificate::UntrustedIssuer), material.untrusted);
    Write(folder, FileName(ServerCertificate::Expired), material.expired);
}

std::string TestCertificates::certificateFile(ServerCertificate which) const
{
    // Only builds the path; the constructor has already written a file under each of these names.
    return _folder + "/" + FileName(which);
}

}  // namespace TestSupport
