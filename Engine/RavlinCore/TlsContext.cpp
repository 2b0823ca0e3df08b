#include "RavlinCore/TlsContext.h"

#include "RavlinCore/AceRuntime.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <ace/SSL/sslconf.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Sockets {

namespace {

bool IsIpLiteral(const std::string& name) {
  in6_addr address;
  return inet_pton(AF_INET, name.c_str(), &address) == 1 || inet_pton(AF_INET6, name.c_str(), &address) == 1;
}

// The lookups of OpenSSL's default paths that read certificates only when a verification asks for
// them: the hashed directory and the store.
void AddDefaultLookups(X509_STORE* store) {
  if (X509_LOOKUP* directory = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())) {
    X509_LOOKUP_add_dir(directory, nullptr, X509_FILETYPE_DEFAULT);
  }
  if (X509_LOOKUP* uri = X509_STORE_add_lookup(store, X509_LOOKUP_store())) {
    X509_LOOKUP_add_store(uri, nullptr);
  }
  ERR_clear_error();
}

// The system store plus the configured CA file. Built per session so that a changed setting takes
// effect at once and never widens the trust of other sessions. The system's certificates are
// shared with the context's store, which has read them already: reading the system bundle costs
// tens of milliseconds of CPU.
X509_STORE* StoreWithCaFile(X509_STORE* system, const std::string& caFile) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) {
    return nullptr;
  }
  STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(system);
  for (int i = 0; i < sk_X509_num(certificates); ++i) {
    X509_STORE_add_cert(store, sk_X509_value(certificates, i));
  }
  sk_X509_pop_free(certificates, X509_free);
  AddDefaultLookups(store);
  // An unreadable file leaves the system store alone, so its peers fail verification.
  X509_STORE_load_file(store, caFile.c_str());
  ERR_clear_error();
  return store;
}

// ACE's context reads the file that SSL_CERT_FILE names when it is made, and OpenSSL's default paths
// name that same file then: reading it again would double the cost.
bool AceReadTheDefaultFile() {
  return std::getenv(ACE_SSL_CERT_FILE_ENV) != nullptr &&
         std::strcmp(ACE_SSL_CERT_FILE_ENV, X509_get_default_cert_file_env()) == 0;
}

}  // namespace

ACE_SSL_Context* ClientContext() {
  // Made once, by whichever thread comes first: ACE's own singleton is not safe to create from two at once.
  static ACE_SSL_Context* const context = [] {
    StartAceRuntime();
    ACE_SSL_Context* context = ACE_SSL_Context::instance();
    context->set_mode(ACE_SSL_Context::SSLv23_client);
    // Copied into each session that ACE creates on this context.
    context->default_verify_mode(SSL_VERIFY_PEER);
    SSL_CTX* ctx = context->context();
    if (AceReadTheDefaultFile()) {
      AddDefaultLookups(SSL_CTX_get_cert_store(ctx));
    } else {
      SSL_CTX_set_default_verify_paths(ctx);
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A connection that ends without a close notice reads as an end of data, as on a plain socket.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
  }();
  return context;
}

std::unique_ptr<ACE_SSL_SOCK_Stream> NewClientStream() {
  static std::mutex creation;
  ACE_SSL_Context* context = ClientContext();
  std::lock_guard<std::mutex> guard(creation);
  return std::make_unique<ACE_SSL_SOCK_Stream>(context);
}

bool PrepareVerification(SSL* ssl, const std::string& peerName) {
  // An empty name would switch the name check off.
  if (ssl == nullptr || peerName.empty()) {
    return false;
  }
  const std::string caFile = EngineSettings::Instance()->Snapshot()->tlsCaFile;
  if (!caFile.empty()) {
    X509_STORE* store = StoreWithCaFile(SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl)), caFile);
    if (store == nullptr || SSL_set0_verify_cert_store(ssl, store) != 1) {
      X509_STORE_free(store);
      return false;
    }
  }
  if (IsIpLiteral(peerName)) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), peerName.c_str()) == 1;
  }
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, peerName.c_str()) == 1 && SSL_set1_host(ssl, peerName.c_str()) == 1;
}

void ThrowIfPeerRefused(SSL* ssl) {
  const long result = SSL_get_verify_result(ssl);
  if (result != X509_V_OK) {
    KAVO_THROW_THREAD(0, Exceptions::STATUS_TLS_VERIFY_FAILED, X509_verify_cert_error_string(result));
  }
}

void ForgetClosedSocket(ACE_SSL_SOCK_Stream& stream) {
  if (stream.peer().get_handle() == ACE_INVALID_HANDLE) {
    stream.set_handle(ACE_INVALID_HANDLE);
  }
}

}  // namespace Sockets
