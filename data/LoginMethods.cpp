#include "data/LoginMethods.h"

#include "data/AccountKeys.h"
#include "data/EMyError.h"
#include "data/SecretWipe.h"
#include "data/ServerKey.h"
#include "data/WipeBytes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>

#include <cstring>
#include <mutex>
#include <utility>

// Why not Connector/C's own caching_sha2_password and sha256_password: measured with Debian 12's
// libmariadb3 (3.3, 10.11.19) against a MySQL 8.4-like peer that records the client's bytes, with
// this program's options (MYSQL_OPT_SSL_ENFORCE on), at "perform full authentication" (0x01 0x04):
// - plain TCP: the password in clear ("<password>\0"), with or without MYSQL_SERVER_PUBLIC_KEY;
//   the enforce option alone makes the plugin take the connection for TLS. With the option off it
//   asks the server for its key (0x02) and sends 256 bytes encrypted under whatever key comes
//   back, unchecked (under the pinned key when one is set).
// - TLS, certificate unchecked: the password in clear inside it, key pinned or not.
// - sha256_password without a pinned key: asks for the server's key (0x01) and encrypts under it.
// So the methods below replace the library's under the same names (mysql_client_register_plugin,
// before the library would load its own from its plugin folder): the fast path, a scramble of
// the password, on every connection; the password itself only inside TLS whose certificate was
// verified, or RSA-OAEP under the administrator's pinned key on a connection without TLS (the
// server reads it in clear inside any TLS), once the server, asked for its key, has sent that
// same key; never under a key the server sends. Otherwise the attempt ends with nothing of the
// password sent.
//
// parsec (MariaDB 11.6+) is not in Debian 12's Connector/C at all. It never sends the password:
// the server keeps an Ed25519 public key derived from it by PBKDF2, and the client signs the two
// sides' nonces with the private key.

namespace {

// Debian's libmariadb-dev lacks the ma_compress.h that <mysql/client_plugin.h> includes: an
// authentication plugin as that header lays it out, on mysql.h's common plugin header.
constexpr int AuthenticationPlugin = 2;              // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned AuthenticationInterface = 0x0100; // its interface version
struct AuthenticationMethod {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticate_user)(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql);
};

thread_local LoginRefusal refusal;

// parsec's verifier ('P', the factor, the salt, the public key), kept for the server's proof of
// its certificate. Plain bytes: a thread_local with a destructor runs it at the connect thread's
// exit, which MinGW's emulated TLS got wrong (heap corruption in a Windows test under Wine).
constexpr int ParsecMaxSalt = 64; // MariaDB's servers send 18 bytes
struct ParsecVerifier {
    char bytes[2 + ParsecMaxSalt + 32];
    int size;
};
thread_local ParsecVerifier parsecVerifier{};

constexpr int NonceLength = 20;
constexpr unsigned char FastAuthSuccess = 3;
constexpr unsigned char PerformFullAuthentication = 4;
// The client's request for the server's RSA key: caching_sha2_password's, sha256_password's.
constexpr char RequestKeySha2 = 2;
constexpr char RequestKeySha256 = 1;

int Refuse(int code, const char* reason) {
    refusal = {code, reason};
    return CR_ERROR;
}

// An answer no server gives, told in words: the library would say only CR_UNKNOWN_ERROR.
int Malformed(const char* what) {
    return Refuse(CR_MALFORMED_PACKET, what);
}

// Switches asked for in this attempt. MySQL asks at most once; each switch to one of these
// methods would give away one more proof of the password.
thread_local int switches = 0;

// Whether the server has just switched to `method`: the library runs it on the switch request
// it read, whose method name follows the request's first byte, where after the greeting the
// server's version stands.
bool Switched(MYSQL* mysql, const char* method) {
    const auto* packet = reinterpret_cast<const char*>(mysql->net.read_pos);
    return packet && qstrcmp(packet + 1, method) == 0;
}

// On entering a method: false, with the refusal, when this is a second switch.
bool FirstSwitch(MYSQL* mysql, const char* method) {
    if (Switched(mysql, method) && ++switches > 1) {
        Malformed("сервер второй раз потребовал сменить способ входа");
        return false;
    }
    return true;
}

int Write(MYSQL_PLUGIN_VIO* vio, const QByteArray& bytes) {
    return vio->write_packet(vio, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             int(bytes.size())) == 0
               ? CR_OK
               : CR_ERROR;
}

// The server's nonce: the greeting's or the switch request's, 20 bytes and a NUL.
bool ReadNonce(MYSQL_PLUGIN_VIO* vio, QByteArray& nonce) {
    unsigned char* packet = nullptr;
    const int length = vio->read_packet(vio, &packet);
    if (length < NonceLength)
        return false;
    nonce = QByteArray(reinterpret_cast<const char*>(packet), NonceLength);
    return true;
}

// The server's nonce, or the refusal saying that it is missing.
bool ReadNonceOrRefuse(MYSQL_PLUGIN_VIO* vio, QByteArray& nonce) {
    if (ReadNonce(vio, nonce))
        return true;
    Malformed("сервер не прислал 20 байт случайного числа для входа (scramble)");
    return false;
}

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// XOR(SHA256(password), SHA256(SHA256(SHA256(password)), nonce)): proves the password, as
// mysql_native_password's answer does, without sending it.
QByteArray FastScramble(const QByteArray& password, const QByteArray& nonce) {
    QByteArray stage1 = Sha256(password);
    QByteArray proof = Sha256(Sha256(stage1) + nonce);
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = char(proof[i] ^ stage1[i]);
    WipeSecret(stage1);
    return proof;
}

// Set only together with MYSQL_OPT_SSL_ENFORCE (ConnectSecurity): every byte the connection
// writes then goes inside TLS with a verified certificate, or the attempt ends before the first
// with CR_SSL_CONNECTION_ERROR. The cipher alone would not do: the library sets TLS up only in
// the first write, which for sha256_password already carries the password.
bool VerifiedTls(MYSQL* mysql) {
    my_bool verify = 0;
    return mysql_get_optionv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify) == 0 && verify;
}

// Inside TLS now, or from the first write on: the library sets TLS up then whenever the server
// offers it (MYSQL_OPT_SSL_ENFORCE).
bool InTls(MYSQL* mysql) {
    return mysql_get_ssl_cipher(mysql) || (mysql->server_capabilities & CLIENT_SSL);
}

const char* PinnedKey(MYSQL* mysql) {
    const char* path = nullptr;
    return mysql_get_optionv(mysql, MYSQL_SERVER_PUBLIC_KEY, &path) == 0 && path && *path ? path
                                                                                          : nullptr;
}

QByteArray Password(MYSQL* mysql) {
    return QByteArray(mysql->passwd ? mysql->passwd : "");
}

// Whether the server's key, asked for with `request`, is the pinned one. Asking is safe: whoever
// answers with the pinned key gets the password sealed under it, which only the real server
// opens; any other answer ends the attempt before the password goes out. An error packet is the
// library's to report.
int CheckServerKey(MYSQL_PLUGIN_VIO* vio, const char* pinned, char request) {
    const auto asked = static_cast<unsigned char>(request);
    if (vio->write_packet(vio, &asked, 1) != 0)
        return CR_ERROR;
    unsigned char* packet = nullptr;
    const int length = vio->read_packet(vio, &packet);
    if (length < 0)
        return CR_ERROR;
    const QByteArray sent(reinterpret_cast<const char*>(packet), length);
    if (!sent.contains("-----BEGIN PUBLIC KEY-----"))
        return Malformed("на запрос открытого ключа сервер ответил не ключом");
    if (!ServerKey::Same(pinned, sent))
        return Refuse(EMyError::ServerKeyMismatch,
                      "сервер прислал другой открытый ключ RSA, чем закреплённый "
                      "(server-public-key)");
    return CR_OK;
}

// The password itself, with its NUL, where it stays secret; else `method`'s refusal. Under the
// pinned key, only once the server has shown that key (`keyRequest` asks for it).
int SendPassword(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql, const QByteArray& nonce, int method,
                 char keyRequest) {
    QByteArray secret = Password(mysql) + '\0';
    const auto wipe = qScopeGuard([&] { WipeSecret(secret); });
    if (VerifiedTls(mysql))
        return Write(vio, secret);
    const char* key = PinnedKey(mysql);
    if (!key)
        return Refuse(method, "нет ни проверенного TLS, ни закреплённого открытого ключа сервера");
    if (InTls(mysql))
        return Refuse(method, "открытый ключ сервера закреплён, но сервер включил TLS, а его "
                              "сертификат не проверяется; внутри TLS сервер принимает пароль "
                              "только открытым текстом");
    for (qsizetype i = 0; i < secret.size(); ++i)
        secret[i] = char(secret[i] ^ nonce[i % NonceLength]);
    const QByteArray sealed = ServerKey::Seal(key, secret);
    if (sealed.isEmpty())
        return Refuse(method, "закреплённый ключ сервера не читается или слишком короток для "
                              "этого пароля");
    return CheckServerKey(vio, key, keyRequest) == CR_OK ? Write(vio, sealed) : CR_ERROR;
}

int CachingSha2(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) {
    QByteArray nonce;
    if (!FirstSwitch(mysql, "caching_sha2_password") || !ReadNonceOrRefuse(vio, nonce))
        return CR_ERROR;
    QByteArray password = Password(mysql);
    const auto wipe = qScopeGuard([&] { WipeSecret(password); });
    if (password.isEmpty()) // a lone NUL for an empty password, as sha256_password's
        return Write(vio, QByteArray(1, '\0'));
    if (Write(vio, FastScramble(password, nonce)) != CR_OK)
        return CR_ERROR;
    unsigned char* packet = nullptr;
    // An error packet (a wrong password) is the library's to report.
    const int length = vio->read_packet(vio, &packet);
    if (length == 1 && packet[0] == FastAuthSuccess)
        return CR_OK;
    if (length == 1 && packet[0] == PerformFullAuthentication)
        return SendPassword(vio, mysql, nonce, EMyError::FullAuthRefusal, RequestKeySha2);
    if (length < 0)
        return CR_ERROR;
    // The key is sent only when asked for, which comes only after this answer.
    if (length > 1 && QByteArrayView(reinterpret_cast<const char*>(packet), length)
                          .contains("-----BEGIN PUBLIC KEY-----"))
        return Malformed("после быстрого пути caching_sha2_password сервер прислал свой открытый "
                         "ключ, которого не просили");
    return Malformed("на быстрый путь caching_sha2_password сервер ответил не «принято» и не "
                     "«нужна полная проверка»");
}

int Sha256Password(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) {
    QByteArray nonce;
    if (!FirstSwitch(mysql, "sha256_password") || !ReadNonceOrRefuse(vio, nonce))
        return CR_ERROR;
    if (!mysql->passwd || !*mysql->passwd) // a lone NUL for an empty password
        return Write(vio, QByteArray(1, '\0'));
    return SendPassword(vio, mysql, nonce, EMyError::Sha256Refusal, RequestKeySha256);
}

constexpr int ParsecNonceLength = 32;
// The server's parameters for the key, its "ext-salt": 'P' (PBKDF2-HMAC-SHA512), the iteration
// factor (1024 << factor iterations), the salt. MariaDB's servers use factor 0 and an 18-byte
// salt; MariaDB's connectors take factors up to 3, and so does this one: a larger count from a
// server would only hold the program up.
constexpr char ParsecPbkdf2 = 'P';
constexpr int ParsecMaxFactor = 3;

// The server's nonce; an empty packet asks for the ext-salt; then the client's nonce and the
// signature of server nonce + client nonce under the derived key. A packet of another shape ends
// the attempt before anything derived from the password is sent (CR_UNKNOWN_ERROR).
int Parsec(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) {
    if (!FirstSwitch(mysql, "parsec"))
        return CR_ERROR;
    unsigned char* packet = nullptr;
    if (vio->read_packet(vio, &packet) != ParsecNonceLength)
        return CR_ERROR;
    const QByteArray serverNonce(reinterpret_cast<const char*>(packet), ParsecNonceLength);
    static const unsigned char none = 0;
    if (vio->write_packet(vio, &none, 0) != 0)
        return CR_ERROR;
    const int length = vio->read_packet(vio, &packet);
    if (length < 3 || length - 2 > ParsecMaxSalt || packet[0] != ParsecPbkdf2 ||
        packet[1] > ParsecMaxFactor)
        return CR_ERROR;
    const int factor = packet[1];
    const QByteArray salt(reinterpret_cast<const char*>(packet) + 2, length - 2);
    QByteArray password = Password(mysql);
    QByteArray seed = AccountKeys::ParsecSeed(password, salt, 1024 << factor);
    QByteArray publicKey = AccountKeys::PublicKey(seed);
    const auto wipe = qScopeGuard([&] {
        WipeSecret(password);
        WipeSecret(seed);
        WipeSecret(publicKey); // the verifier the server keeps: a password's equal offline
    });
    QByteArray clientNonce(ParsecNonceLength, Qt::Uninitialized);
    QRandomGenerator::system()->generate(clientNonce.begin(), clientNonce.end());
    const QByteArray signature = AccountKeys::Sign(seed, serverNonce + clientNonce);
    if (publicKey.isEmpty() || signature.isEmpty())
        return CR_ERROR;
    // The server's proof of its TLS certificate is made over what it stores (ConnectSecurity).
    QByteArray verifier = QByteArray(1, ParsecPbkdf2) + char(factor) + salt + publicKey;
    if (verifier.size() > qsizetype(sizeof parsecVerifier.bytes)) {
        WipeSecret(verifier);
        return CR_ERROR;
    }
    std::memcpy(parsecVerifier.bytes, verifier.constData(), std::size_t(verifier.size()));
    parsecVerifier.size = int(verifier.size());
    WipeSecret(verifier);
    return Write(vio, clientNonce + signature);
}

// mysql_clear_password and dialog: nothing is read or sent.
int ClearText(MYSQL_PLUGIN_VIO*, MYSQL*) {
    return Refuse(EMyError::ClearTextRefusal, "");
}

AuthenticationMethod Method(const char* name, int (*authenticate)(MYSQL_PLUGIN_VIO*, MYSQL*)) {
    return {AuthenticationPlugin,
            AuthenticationInterface,
            name,
            "Orvalin_registrator",
            "the password only where it stays secret",
            {1, 0, 0},
            "GPL",
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            authenticate};
}

AuthenticationMethod methods[] = {
    Method("caching_sha2_password", CachingSha2),
    Method("sha256_password", Sha256Password),
    Method("parsec", Parsec),
    Method("mysql_clear_password", ClearText),
    Method("dialog", ClearText),
};

} // namespace

bool InstallLoginMethods(MYSQL* handle) {
    static std::once_flag once;
    std::call_once(once, [handle] {
        for (auto& method : methods)
            mysql_client_register_plugin(handle,
                                         reinterpret_cast<st_mysql_client_plugin*>(&method));
    });
    for (auto& method : methods)
        if (mysql_client_find_plugin(handle, method.name, AuthenticationPlugin) !=
            reinterpret_cast<st_mysql_client_plugin*>(&method))
            return false;
    return true;
}

LoginRefusal TakeLoginRefusal() {
    switches = 0;
    return std::exchange(refusal, LoginRefusal());
}

QByteArray TakeParsecVerifier() {
    QByteArray verifier(parsecVerifier.bytes, parsecVerifier.size);
    DropParsecVerifier();
    return verifier;
}

void DropParsecVerifier() {
    WipeBytes(parsecVerifier.bytes, sizeof parsecVerifier.bytes);
    parsecVerifier.size = 0;
}
