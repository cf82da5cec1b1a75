/*
 * Gives the node tests a table of OpenSSL function pointers, so that they call the library without
 * being linked to it. One macro list drives everything: it is expanded here into the struct's
 * members and again in load(), where each name becomes a dlsym lookup that fills the member of
 * that name. The OpenSSL headers supply types and declarations. Callers get the table from
 * nodeTlsLibrary() and must test it for null before using a member; a failed load is remembered,
 * so later calls return null again without another try.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace mirrow::app {

// The OpenSSL functions the node tests call, one line each. The node tests speak TLS themselves, so that all
// the tests of a run share one context whose trusted roots are read once, and so that the whole exchange runs
// on the node-test thread.
#define MIRROW_NODE_TLS_FUNCTIONS(X)                                                                           \
    X(OPENSSL_init_ssl)                                                                                        \
    X(TLS_client_method)                                                                                       \
    X(SSL_CTX_new)                                                                                             \
    X(SSL_CTX_free)                                                                                            \
    X(SSL_CTX_ctrl)                                                                                            \
    X(SSL_CTX_set_verify)                                                                                      \
    X(SSL_CTX_get_cert_store)                                                                                  \
    X(SSL_new)                                                                                                 \
    X(SSL_free)                                                                                                \
    X(SSL_ctrl)                                                                                                \
    X(SSL_set_bio)                                                                                             \
    X(SSL_set_connect_state)                                                                                   \
    X(SSL_set1_host)                                                                                           \
    X(SSL_get0_param)                                                                                          \
    X(SSL_do_handshake)                                                                                        \
    X(SSL_read)                                                                                                \
    X(SSL_write)                                                                                               \
    X(SSL_get_error)                                                                                           \
    X(SSL_get_verify_result)                                                                                   \
    X(BIO_new)                                                                                                 \
    X(BIO_s_mem)                                                                                               \
    X(BIO_read)                                                                                                \
    X(BIO_write)                                                                                               \
    X(BIO_free)                                                                                                \
    X(BIO_ctrl_pending)                                                                                        \
    X(X509_STORE_add_cert)                                                                                     \
    X(X509_VERIFY_PARAM_set1_ip_asc)                                                                           \
    X(X509_verify_cert_error_string)                                                                           \
    X(d2i_X509)                                                                                                \
    X(X509_free)                                                                                               \
    X(ERR_get_error)                                                                                           \
    X(ERR_clear_error)                                                                                         \
    X(ERR_error_string_n)

// OpenSSL's TLS library, loaded by its soname at the first node test rather than with the program.
struct NodeTlsLibrary {
// Turns a name into a member of the same name: SSL_free becomes a pointer of type void (*)(SSL *),
// null until load() fills it. decltype takes the type from the header's declaration without using
// the function, so no link to the library arises. The leading :: names the global function rather
// than the member being declared. A listed name must therefore be a real exported function. A
// header macro such as SSL_set_tlsext_host_name has no symbol to look up; its work is done by
// calling SSL_ctrl through the table.
#define MIRROW_NODE_TLS_SLOT(name) decltype(&::name) name = nullptr;
    // A name added to the list gets its member here and its lookup in load() together. If the
    // loaded library lacks it, load() gives up the whole table, so a table that is returned has no
    // null member. The helper macro is undefined right after use, but the list macro has to stay
    // defined for load().
    MIRROW_NODE_TLS_FUNCTIONS(MIRROW_NODE_TLS_SLOT)
#undef MIRROW_NODE_TLS_SLOT
};

// The library's functions, loaded once per process; null when the library or one of them is missing.
// Thread-safe.
const NodeTlsLibrary *nodeTlsLibrary();

}  // namespace mirrow::app
